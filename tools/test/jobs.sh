# Sourced by the build and test scripts: what they need to end the background jobs they started.
# Not a program of its own.

# Whether the background job whose process number is $1 is running as far as this shell knows. The
# shell reaps a job that ends as soon as it learns of it, and from then on the job's number, and its
# group's, may be another's: only a job known to run is signalled.
running() {
  local pid
  for pid in $(jobs -rp); do
    [[ $pid == "$1" ]] && return 0
  done
  return 1
}
