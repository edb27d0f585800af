#include "platform/QuickTime/MovieWriter.h"

// Builds for systems without FFmpeg (the PowerPC cross build) write no movies.
#if __has_include(<libavformat/avformat.h>)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QuickTime {

namespace {

// The movie is written through a descriptor of our own: its temporary is made with
// O_CREAT | O_EXCL | O_NOFOLLOW, so a link planted under the temporary's name is never followed.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteToMovieFile(void *opaque, const uint8_t *bytes, int count) {
#else
int WriteToMovieFile(void *opaque, uint8_t *bytes, int count) {
#endif
    const int descriptor = *static_cast<int *>(opaque);
    int done = 0;
    while (done < count) {
        const ssize_t wrote = write(descriptor, bytes + done, static_cast<size_t>(count - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return AVERROR(EIO);
        done += static_cast<int>(wrote);
    }
    return done;
}

int64_t SeekInMovieFile(void *opaque, int64_t offset, int whence) {
    const int descriptor = *static_cast<int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return fstat(descriptor, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

constexpr int kMovieBufferSize = 1 << 15;

} // namespace

struct MovieWriter::State {
    std::string path;
    std::string temporary;
    int descriptor = -1; // the temporary, while it is written
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *picture = nullptr;
    AVFrame *sound = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *converter = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t pictures = 0;
    int64_t samples = 0;
    std::vector<int16_t> pendingSound;
    bool headerWritten = false;
    bool finished = false;

    ~State() {
        sws_freeContext(converter);
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            CloseOutput();
            avformat_free_context(format);
        }
        if (descriptor >= 0)
            close(descriptor);
        if (!finished && !temporary.empty())
            std::remove(temporary.c_str());
    }

    // Makes the temporary beside the target and the output context that writes it.
    bool OpenOutput() {
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            temporary = path + ".tmp" + (attempt ? std::to_string(attempt) : std::string());
            do
                descriptor =
                    open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            while (descriptor < 0 && errno == EINTR);
            if (descriptor < 0 && errno != EEXIST)
                break;
        }
        if (descriptor < 0) {
            temporary.clear(); // nothing of ours to remove
            return false;
        }
        auto *buffer = static_cast<uint8_t *>(av_malloc(kMovieBufferSize));
        if (!buffer)
            return false;
        format->pb = avio_alloc_context(buffer, kMovieBufferSize, 1, &descriptor, nullptr, &WriteToMovieFile,
                                        &SeekInMovieFile);
        if (!format->pb) {
            av_free(buffer);
            return false;
        }
        return true;
    }

    // Writes out what the output context holds and frees it; false when a write failed.
    bool CloseOutput() {
        if (!format || !format->pb)
            return true;
        avio_flush(format->pb);
        const bool written = format->pb->error == 0;
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
        return written;
    }

    // Sends a frame (null: the end) to the encoder and writes what comes out.
    bool Encode(AVCodecContext *codec, AVStream *stream, const AVFrame *frame) {
        if (avcodec_send_frame(codec, frame) < 0)
            return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }

    // Encodes whole blocks of the waiting sound (all of it when `all`).
    bool EncodeSound(bool all) {
        const size_t block = 1024;
        size_t done = 0;
        while (pendingSound.size() - done >= block || (all && done < pendingSound.size())) {
            const size_t count = std::min(block, pendingSound.size() - done);
            if (av_frame_make_writable(sound) < 0)
                return false;
            sound->nb_samples = static_cast<int>(count);
            std::copy_n(pendingSound.data() + done, count, reinterpret_cast<int16_t *>(sound->data[0]));
            sound->pts = samples;
            samples += static_cast<int64_t>(count);
            done += count;
            if (!Encode(audio, audioStream, sound))
                return false;
        }
        pendingSound.erase(pendingSound.begin(), pendingSound.begin() + static_cast<std::ptrdiff_t>(done));
        return true;
    }
};

MovieWriter::MovieWriter() = default;
MovieWriter::~MovieWriter() = default;

bool MovieWriter::Open(const std::string &path, int32_t width, int32_t height, int32_t framesPerSecond,
                       int32_t sampleRate) {
    if (path.empty() || width <= 0 || height <= 0 || width % 2 || height % 2 || framesPerSecond <= 0 || sampleRate < 0)
        return false;
    mState = std::make_unique<State>();
    State &s = *mState;
    s.path = path;
    s.width = width;
    s.height = height;
    if (avformat_alloc_output_context2(&s.format, nullptr, "mov", path.c_str()) < 0 || !s.format)
        return false;
    s.format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec *videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!videoCodec || !(s.video = avcodec_alloc_context3(videoCodec)))
        return false;
    s.video->width = width;
    s.video->height = height;
    s.video->time_base = AVRational{1, framesPerSecond};
    s.video->framerate = AVRational{framesPerSecond, 1};
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->gop_size = framesPerSecond;
    s.video->max_b_frames = 0;
    s.video->thread_count = 1;
    s.video->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    // The integer forward transform and the plain quantizer: the automatic choice takes processor-specific
    // ones on x86, and the movie's bytes would depend on the processor that wrote it.
    s.video->dct_algo = FF_DCT_INT;
    s.video->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(s.video, videoCodec, nullptr) < 0)
        return false;
    s.videoStream = avformat_new_stream(s.format, nullptr);
    if (!s.videoStream || avcodec_parameters_from_context(s.videoStream->codecpar, s.video) < 0)
        return false;
    s.videoStream->time_base = s.video->time_base;

    if (sampleRate > 0) {
        const AVCodec *audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!audioCodec || !(s.audio = avcodec_alloc_context3(audioCodec)))
            return false;
        s.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        s.audio->sample_rate = sampleRate;
        av_channel_layout_default(&s.audio->ch_layout, 1);
        s.audio->time_base = AVRational{1, sampleRate};
        s.audio->flags |= AV_CODEC_FLAG_BITEXACT;
        s.audio->thread_count = 1;
        if (avcodec_open2(s.audio, audioCodec, nullptr) < 0)
            return false;
        s.audioStream = avformat_new_stream(s.format, nullptr);
        if (!s.audioStream || avcodec_parameters_from_context(s.audioStream->codecpar, s.audio) < 0)
            return false;
        s.audioStream->time_base = s.audio->time_base;
        s.sound = av_frame_alloc();
        if (!s.sound)
            return false;
        s.sound->format = AV_SAMPLE_FMT_S16;
        s.sound->sample_rate = sampleRate;
        av_channel_layout_default(&s.sound->ch_layout, 1);
        s.sound->nb_samples = 1024;
        if (av_frame_get_buffer(s.sound, 0) < 0)
            return false;
    }

    s.picture = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.picture || !s.packet)
        return false;
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = width;
    s.picture->height = height;
    if (av_frame_get_buffer(s.picture, 0) < 0)
        return false;
    s.converter = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s.converter)
        return false;
    if (!s.OpenOutput())
        return false;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "fflags", "+bitexact", 0);
    const int written = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (written < 0)
        return false;
    s.headerWritten = true;
    return true;
}

bool MovieWriter::AddPicture(const uint8_t *rgb) {
    if (!mState || !mState->headerWritten || !rgb)
        return false;
    State &s = *mState;
    if (av_frame_make_writable(s.picture) < 0)
        return false;
    const uint8_t *planes[1] = {rgb};
    const int strides[1] = {s.width * 3};
    sws_scale(s.converter, planes, strides, 0, s.height, s.picture->data, s.picture->linesize);
    s.picture->pts = s.pictures++;
    return s.Encode(s.video, s.videoStream, s.picture);
}

bool MovieWriter::AddSound(const int16_t *samples, int32_t count) {
    if (!mState || !mState->headerWritten || !mState->audio || !samples || count < 0)
        return false;
    State &s = *mState;
    s.pendingSound.insert(s.pendingSound.end(), samples, samples + count);
    return s.EncodeSound(false);
}

bool MovieWriter::Finish() {
    if (!mState || !mState->headerWritten)
        return false;
    State &s = *mState;
    if (!s.Encode(s.video, s.videoStream, nullptr))
        return false;
    if (s.audio && (!s.EncodeSound(true) || !s.Encode(s.audio, s.audioStream, nullptr)))
        return false;
    if (av_write_trailer(s.format) < 0)
        return false;
    if (!s.CloseOutput())
        return false;
    const int descriptor = s.descriptor;
    s.descriptor = -1;
    if (close(descriptor) != 0)
        return false;
    if (std::rename(s.temporary.c_str(), s.path.c_str()) != 0)
        return false;
    s.finished = true;
    return true;
}

} // namespace QuickTime

#else

namespace QuickTime {

struct MovieWriter::State {};

MovieWriter::MovieWriter() = default;
MovieWriter::~MovieWriter() = default;

bool MovieWriter::Open(const std::string &, int32_t, int32_t, int32_t, int32_t) {
    return false;
}

bool MovieWriter::AddPicture(const uint8_t *) {
    return false;
}

bool MovieWriter::AddSound(const int16_t *, int32_t) {
    return false;
}

bool MovieWriter::Finish() {
    return false;
}

} // namespace QuickTime

#endif
