#include "platform/QuickTime/Movie.h"

// Builds for systems without FFmpeg (the PowerPC cross build) open no movies.
#if __has_include(<libavformat/avformat.h>)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/Cocoa/SystemLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace QuickTime {

// One stream's codec and the unit of its timestamps. A null context means the movie has no such
// stream in use, and Receive and the draining in Read skip it. The flushed flag records that the
// end-of-stream packet has been sent, so it goes out once per pass.
struct Movie::Decoder {
    AVCodecContext *context = nullptr;
    AVRational timeBase{1, 1};
    bool flushed = false;
};

// Everything FFmpeg allocates for one movie. Setup may stop halfway and leave the rest null, as
// the destructor copes with any part missing.
struct Movie::State {
    // The movie file, read through the format's own I/O over it: the file is what the caller
    // opened, never found again by its name.
    int descriptor = -1;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    Decoder video;
    Decoder audio;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    SwrContext *resampler = nullptr;

    // The format context goes before the I/O context it reads through, and the descriptor under
    // both closes last. The buffer is freed through the I/O context rather than through the
    // pointer Setup allocated, because FFmpeg may have replaced it in the meantime.
    ~State() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video.context);
        avcodec_free_context(&audio.context);
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
        if (descriptor >= 0)
            close(descriptor);
    }
};

namespace {

// Opens a decoder for the stream; null when the codec is unknown or refuses the stream.
AVCodecContext *OpenDecoder(const AVStream *stream) {
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    // One thread keeps the decoding on the caller's thread.
    context->thread_count = 1;
    // A damaged picture is an error, not a picture patched up in silence.
    context->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// FFmpeg's read callback; opaque points at the descriptor field inside State. A short read is
// fine, but the end of the file has to be reported as AVERROR_EOF, not as 0 bytes. A read
// interrupted by a signal is tried again.
int ReadMovieFile(void *opaque, uint8_t *bytes, int size) {
    const int descriptor = *static_cast<const int *>(opaque);
    for (;;) {
        const ssize_t got = read(descriptor, bytes, static_cast<size_t>(size));
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

// FFmpeg's seek callback. AVSEEK_SIZE asks for the file's length and must not move the position,
// so fstat answers it. AVSEEK_FORCE is only a hint and is masked off, since lseek would not know
// the bit.
int64_t SeekMovieFile(void *opaque, int64_t offset, int whence) {
    const int descriptor = *static_cast<const int *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat status;
        return fstat(descriptor, &status) == 0 ? static_cast<int64_t>(status.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(descriptor, static_cast<off_t>(offset), whence);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// A movie names no other file to read: a reference to one (a data reference, a play list) is
// refused rather than opened by its path.
int RefuseOtherFile(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

// Turns ticks into seconds: 1800 ticks of 1/600 s give 3.0. A missing timestamp counts as 0.
double Seconds(int64_t timestamp, AVRational timeBase) {
    return timestamp == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(timestamp) * av_q2d(timeBase);
}

} // namespace

// Constructor and destructor are defined here, where State is a complete type, as the unique_ptr
// to it requires.
Movie::Movie() : mState(std::make_unique<State>()) {}
Movie::~Movie() = default;

bool Movie::Available() {
    return true;
}

// The descriptor is consumed on every path: closed here for an empty path, otherwise owned by the
// State before Setup runs, so that a failed Setup closes it when the movie is destroyed.
std::unique_ptr<Movie> Movie::Open(int descriptor, const std::string &path) {
    if (path.empty()) {
        if (descriptor >= 0)
            close(descriptor);
        return nullptr;
    }
    char line[1400];
    if (descriptor < 0) {
        // Optional movies (the intro's later parts) are simply absent.
        std::snprintf(line, sizeof(line), "DEBUG [Movie] There is no movie \"%s\".", path.c_str());
        SystemLog::Write(SystemLog::kDebug, line);
        return nullptr;
    }
    std::unique_ptr<Movie> movie(new Movie);
    movie->mState->descriptor = descriptor;
    movie->mPath = path;
    const char *reason = "it cannot be read";
    if (!movie->Setup(reason)) {
        std::snprintf(line, sizeof(line), "ERROR [Movie] The movie \"%s\" cannot be played: %s.", path.c_str(), reason);
        SystemLog::Write(SystemLog::kError, line);
        return nullptr;
    }
    return movie;
}

// Reports only the first damage of a movie. Rewind leaves the flag set, so a damaged movie played
// in a loop does not fill the log.
void Movie::ReportDamage(const char *what) {
    if (mDamageReported)
        return;
    mDamageReported = true;
    char line[1400];
    std::snprintf(line, sizeof(line), "ERROR [Movie] The movie \"%s\" is damaged: %s.", mPath.c_str(), what);
    SystemLog::Write(SystemLog::kError, line);
}

// Sets reason ahead of each step, so a plain return false already carries the right text. The log
// level set here holds for FFmpeg in the whole process, not just this movie.
bool Movie::Setup(const char *&reason) {
    av_log_set_level(AV_LOG_QUIET);
    State &s = *mState;
    constexpr int kBufferSize = 32768;
    reason = "out of memory";
    // Must come from av_malloc, because FFmpeg may free or replace the buffer itself.
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    s.io = avio_alloc_context(buffer, kBufferSize, 0, &s.descriptor, ReadMovieFile, nullptr, SeekMovieFile);
    s.format = s.io ? avformat_alloc_context() : nullptr;
    // Until the I/O context exists the buffer belongs to nobody else and is freed here; afterwards
    // the State's destructor frees it.
    if (!s.format) {
        if (!s.io)
            av_free(buffer);
        return false;
    }
    // With pb set before opening, FFmpeg reads through the callbacks and does not open the path.
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->io_open = RefuseOtherFile;
    reason = "it is not a movie file";
    // On failure the format context is freed and set to null; the I/O context stays the state's.
    if (avformat_open_input(&s.format, mPath.c_str(), nullptr, nullptr) < 0)
        return false;
    reason = "its streams cannot be read";
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        return false;
    // A file cut short ends before the last sample its index lists.
    const int64_t fileSize = s.format->pb ? avio_size(s.format->pb) : -1;
    // An index whose last sample starts at 9000 with 500 bytes needs 9500 bytes, so a file of 9200
    // is refused. Streams without an index pass, and an unknown size skips the check.
    for (unsigned i = 0; i < s.format->nb_streams && fileSize > 0; ++i) {
        AVStream *stream = s.format->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        const AVIndexEntry *last = entries > 0 ? avformat_index_get_entry(stream, entries - 1) : nullptr;
        if (last && last->pos + last->size > fileSize) {
            reason = "the file is cut short";
            return false;
        }
    }
    // A picture stream that cannot be decoded does not refuse the movie; it goes on with sound
    // alone, and the same holds the other way round.
    const int video = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream *stream = s.format->streams[video];
        s.video.context = OpenDecoder(stream);
        if (s.video.context && s.video.context->width > 0 && s.video.context->height > 0) {
            mVideoStream = video;
            mWidth = s.video.context->width;
            mHeight = s.video.context->height;
            s.video.timeBase = stream->time_base;
        } else {
            avcodec_free_context(&s.video.context);
        }
    }
    const int audio = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVStream *stream = s.format->streams[audio];
        s.audio.context = OpenDecoder(stream);
        const int channels = s.audio.context ? s.audio.context->ch_layout.nb_channels : 0;
        if (s.audio.context && channels > 0 && s.audio.context->sample_rate > 0) {
            mAudioStream = audio;
            mSoundRate = s.audio.context->sample_rate;
            // Sound of more than two channels is mixed down to stereo by the resampler, so 6
            // channels come out as 2. The rate stays the stream's own.
            mSoundChannels = channels >= 2 ? 2 : 1;
            s.audio.timeBase = stream->time_base;
            AVChannelLayout out;
            av_channel_layout_default(&out, mSoundChannels);
            if (swr_alloc_set_opts2(&s.resampler, &out, AV_SAMPLE_FMT_S16, mSoundRate, &s.audio.context->ch_layout,
                                    s.audio.context->sample_fmt, s.audio.context->sample_rate, 0, nullptr) < 0 ||
                swr_init(s.resampler) < 0) {
                // Without a working resampler the movie counts as silent, so every sound field
                // returns to its initial value.
                avcodec_free_context(&s.audio.context);
                mAudioStream = -1;
                mSoundRate = 0;
                mSoundChannels = 0;
            }
            av_channel_layout_uninit(&out);
        } else {
            avcodec_free_context(&s.audio.context);
        }
    }
    reason = "it holds neither pictures nor sound that can be decoded";
    if (mVideoStream < 0 && mAudioStream < 0)
        return false;
    reason = "out of memory";
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame)
        return false;
    // The container's duration is in microseconds: 90500000 gives 90.5 seconds.
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        mDuration = static_cast<double>(s.format->duration) / AV_TIME_BASE;
    // A stream may end later than the container claims, and the latest end wins. A start of 600
    // and a duration of 54000 in ticks of 1/600 s end at 91.0 seconds, which replaces 90.5.
    for (const int index : {mVideoStream, mAudioStream})
        if (index >= 0) {
            const AVStream *stream = s.format->streams[index];
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                mDuration = std::max(mDuration, Seconds(stream->start_time == AV_NOPTS_VALUE
                                                            ? stream->duration
                                                            : stream->start_time + stream->duration,
                                                        stream->time_base));
        }
    return true;
}

// Takes at most one frame from the decoder and converts it into the output that kind names. False
// covers a missing decoder, one that needs more input or is finished, a decoding error, and a
// frame that gave no output.
bool Movie::Receive(Decoder &decoder, Output kind, Picture &picture, Sound &sound) {
    State &s = *mState;
    if (!decoder.context)
        return false;
    const int received = avcodec_receive_frame(decoder.context, s.frame);
    if (received < 0) {
        // EAGAIN (more packets needed) and EOF (fully drained) are ordinary answers, not damage.
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
            ReportDamage(kind == Output::kPicture ? "a picture cannot be decoded" : "its sound cannot be decoded");
        return false;
    }
    AVFrame *frame = s.frame;
    // A frame marked corrupt is reported but still converted and handed out.
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        ReportDamage(kind == Output::kPicture ? "a picture is corrupt" : "its sound is corrupt");
    const int64_t timestamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const double time = Seconds(timestamp, decoder.timeBase);
    bool produced = false;
    if (kind == Output::kPicture) {
        // Callers rely on Width and Height staying fixed, so a picture of another size is dropped.
        if (frame->width == mWidth && frame->height == mHeight) {
            // Reuses the scaler while size and pixel format stay the same, and builds a new one
            // when they change.
            s.scaler = sws_getCachedContext(s.scaler, frame->width, frame->height,
                                            static_cast<AVPixelFormat>(frame->format), mWidth, mHeight,
                                            AV_PIX_FMT_RGBA, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                            nullptr, nullptr, nullptr);
            if (s.scaler) {
                // Four bytes per pixel without row padding: 640 x 480 takes 1228800 bytes.
                // Widening before the multiplication keeps large sizes from overflowing an int.
                picture.rgba.resize(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4);
                uint8_t *planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
                int strides[4] = {mWidth * 4, 0, 0, 0};
                sws_scale(s.scaler, frame->data, frame->linesize, 0, mHeight, planes, strides);
                picture.time = time;
                produced = true;
            }
        }
    } else {
        // An upper bound per channel, which includes samples the resampler still holds. The vector
        // is sized for it first and cut to the converted count afterwards: 1024 stereo frames
        // leave 2048 samples.
        const int capacity = swr_get_out_samples(s.resampler, frame->nb_samples);
        if (capacity > 0) {
            sound.samples.resize(static_cast<size_t>(capacity) * static_cast<size_t>(mSoundChannels));
            uint8_t *out[1] = {reinterpret_cast<uint8_t *>(sound.samples.data())};
            const int converted = swr_convert(s.resampler, out, capacity, const_cast<const uint8_t **>(frame->extended_data),
                                              frame->nb_samples);
            if (converted > 0) {
                sound.samples.resize(static_cast<size_t>(converted) * static_cast<size_t>(mSoundChannels));
                sound.time = time;
                produced = true;
            }
        }
    }
    av_frame_unref(frame);
    return produced;
}

Movie::Output Movie::Read(Picture &picture, Sound &sound) {
    State &s = *mState;
    for (;;) {
        // What the decoders hold comes out first.
        if (Receive(s.video, Output::kPicture, picture, sound))
            return Output::kPicture;
        if (Receive(s.audio, Output::kSound, picture, sound))
            return Output::kSound;
        // A null packet tells a decoder that no more input comes, which releases the frames it
        // held back. The next turns of the loop collect them, and only when no decoder is left to
        // flush is the end reported. Later calls keep answering kEnd until Rewind.
        if (mDraining) {
            bool more = false;
            for (Decoder *decoder : {&s.video, &s.audio})
                if (decoder->context && !decoder->flushed) {
                    avcodec_send_packet(decoder->context, nullptr);
                    decoder->flushed = true;
                    more = true;
                }
            if (!more)
                return Output::kEnd;
            continue;
        }
        const int read = av_read_frame(s.format, s.packet);
        // A read error ends the file just as its real end does, so frames already in the decoders
        // still come out.
        if (read < 0) {
            if (read != AVERROR_EOF)
                ReportDamage("a packet cannot be read");
            mDraining = true;
            continue;
        }
        // A stream index is set only when its decoder opened, so a decoder chosen here has a
        // context. Packets of other streams are discarded.
        Decoder *decoder = s.packet->stream_index == mVideoStream   ? &s.video
                           : s.packet->stream_index == mAudioStream ? &s.audio
                                                                    : nullptr;
        if (decoder) {
            const int sent = avcodec_send_packet(decoder->context, s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                ReportDamage(decoder == &s.video ? "a picture cannot be decoded" : "its sound cannot be decoded");
        }
        av_packet_unref(s.packet);
    }
}

// Seeks first, so a failure leaves the decoders and the draining state as they were.
bool Movie::Rewind() {
    State &s = *mState;
    if (av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    for (Decoder *decoder : {&s.video, &s.audio})
        if (decoder->context) {
            // Discards frames from before the seek and lets a drained decoder accept packets
            // again. Clearing flushed allows the next end of the file to drain it once more.
            avcodec_flush_buffers(decoder->context);
            decoder->flushed = false;
        }
    if (s.resampler)
        swr_init(s.resampler);
    mDraining = false;
    return true;
}

} // namespace QuickTime

#else

#include <unistd.h>

namespace QuickTime {

// Empty, but still needed: the constructor allocates a State and the unique_ptr deletes it.
struct Movie::State {};

Movie::Movie() : mState(std::make_unique<State>()) {}
Movie::~Movie() = default;

bool Movie::Available() {
    return false;
}

// Takes over the descriptor just as the FFmpeg build does, so callers never close it themselves.
// As no movie is ever returned, Read and Rewind below exist only to satisfy the linker.
std::unique_ptr<Movie> Movie::Open(int descriptor, const std::string &) {
    if (descriptor >= 0)
        close(descriptor);
    return nullptr;
}

Movie::Output Movie::Read(Picture &, Sound &) {
    return Output::kEnd;
}

bool Movie::Rewind() {
    return false;
}

} // namespace QuickTime

#endif
