// The media probe: play lengths of real files, nothing for anything else, never a second file
// or address named inside a downloaded one (the concat script below gives 1000 when followed),
// and never a decoded picture.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "MediaFixtures.h"
#include "engines/media/MediaInput.h"
#include "engines/media/MediaProbe.h"
#include "foundation/RunState.h"
#include "support/TempDir.h"

using namespace media_fixtures;

namespace {

// A Motion-JPEG AVI of grey pictures at 25 a second, made with the library's own encoder and
// muxer. Its pixel format is known only once a frame has been decoded.
bool WriteMjpegAvi(const std::string& path, int width, int height, int frames)
{
    // Both the encoder and the AVI output context must exist before anything else is allocated, so
    // an early return here has nothing else to free.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVFormatContext* output = nullptr;
    if (encoder == nullptr || avformat_alloc_output_context2(&output, nullptr, "avi", path.c_str()) < 0)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    AVStream* stream = avformat_new_stream(output, nullptr);
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->time_base = {1, 25};
    stream->time_base = context->time_base;
    frame->format = context->pix_fmt;
    frame->width = width;
    frame->height = height;
    // The chain stops at the first failing step, so the header is written only after the codec is
    // open, its parameters are copied to the stream, the frame has buffers and the file is open.
    bool written = avcodec_open2(context, encoder, nullptr) >= 0 &&
                   avcodec_parameters_from_context(stream->codecpar, context) >= 0 &&
                   av_frame_get_buffer(frame, 0) >= 0 && avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                   avformat_write_header(output, nullptr) >= 0;
    // The loop makes frames + 1 passes. The last pass sends a null frame to flush the encoder, so
    // the packets it still holds are drained and written before the trailer.
    for (int i = 0; written && i <= frames; ++i) {
        if (i < frames) {
            // Every row of the luma plane and the first height / 2 rows of both chroma planes are
            // set to 128, which gives a grey picture in 4:2:0.
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < (plane == 0 ? height : height / 2); ++y)
                    std::memset(frame->data[plane] + y * frame->linesize[plane], 128, static_cast<size_t>(width));
            // Timestamps count frames in the 1/25 time base, so 25 frames span exactly one second.
            frame->pts = i;
        }
        written = avcodec_send_frame(context, i < frames ? frame : nullptr) >= 0;
        while (written && avcodec_receive_packet(context, packet) >= 0) {
            // This converts from the encoder's time base to the stream's, because the muxer may
            // change the stream's time base while it writes the header.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            written = av_interleaved_write_frame(output, packet) >= 0;
        }
    }
    // The trailer is written only if every packet went out. The cleanup below runs on every path
    // that got this far.
    written = written && av_write_trailer(output) >= 0;
    avio_closep(&output->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    avformat_free_context(output);
    return written;
}

} // namespace

TEST(MediaProbeTest, LengthsInMilliseconds)
{
    TempDir dir;
    // Here 8,000 samples at 8,000 Hz make 1000 ms. Its file name is the one the playlist and
    // concat script below refer to.
    const std::string second = dir.Write("sound.wav", WavBytes(8000, 8, 1, 8000));
    // Durations follow samples / rate. For example, 40,000 / 16,000 gives 2500 ms and 4,000 /
    // 8,000 gives 500 ms. Anything that is not a plain media file gives 0.
    const struct {
        const char* name;
        std::string path;
        int32_t duration;
    } cases[] = {
        {"8,000 Hz, 8-bit mono, 8,000 samples", second, 1000},
        {"2.5 s of 16-bit stereo", dir.Write("long.wav", WavBytes(16000, 16, 2, 40000)), 2500},
        {"a colon in the name is no protocol", dir.Write("a:b.wav", WavBytes(8000, 8, 1, 4000)), 500},
        {"4 KiB of text", dir.Write("text.mp4", std::string(4096, 't')), 0},
        {"empty", dir.Write("empty.mp4", ""), 0},
        {"missing", dir / "missing.mp4", 0},
        {"a playlist naming the sound",
         dir.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsound.wav\n#EXT-X-ENDLIST\n"), 0},
        {"a concat script naming the sound",
         dir.Write("list.ffconcat", "ffconcat version 1.0\nfile 'sound.wav'\nduration 1\n"), 0},
        {"MIDI", dir.Write("tune.mid", MidiBytes()), 0},
        {"a folder", dir.Path().string(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeMediaDurationMs(c.path), c.duration) << c.name;
}

TEST(MediaProbeTest, StopsWithTheRunStateAndTheTimeLimit)
{
    TempDir dir;
    const std::string path = dir.Write("sound.wav", WavBytes(8000, 8, 1, 8000));
    // A zero time limit has already run out when probing starts, so even this valid one-second
    // file gives 0.
    EXPECT_EQ(ProbeMediaDurationMs(path, std::chrono::milliseconds(0)), 0) << "a time limit already passed";
    // Only kRunChecking lets the probe finish. kRunStopping and kRunExiting must make it give up
    // and return 0.
    for (int state : {kRunStopping, kRunExiting, kRunChecking}) {
        CRunState runState;
        runState.Set(state);
        CScopedRunState scope(runState);
        EXPECT_EQ(ProbeMediaDurationMs(path), state == kRunChecking ? 1000 : 0) << state;
    }
}

TEST(MediaProbeTest, NeverDecodesAPicture)
{
    TempDir dir;
    const std::string path = dir / "movie.avi";
    // 25 frames at 25 a second should probe as 1000 ms.
    ASSERT_TRUE(WriteMjpegAvi(path, 64, 48, 25));
    EXPECT_EQ(ProbeMediaDurationMs(path), 1000);

    int width = 0;
    int format = 0;
    // This opens the container the same way the probe does and reads its stream parameters
    // directly. The check is that the width comes from the header, while the pixel format stays
    // unset because no frame was decoded.
    ASSERT_TRUE(InspectMediaInput(path, kMediaProbeTimeLimit, [&](const AVFormatContext& input) {
        ASSERT_EQ(input.nb_streams, 1u);
        width = input.streams[0]->codecpar->width;
        format = input.streams[0]->codecpar->format;
    }));
    EXPECT_EQ(width, 64) << "the container's own header is read";
    EXPECT_EQ(format, AV_PIX_FMT_NONE) << "a decoded frame would have given its pixel format";
}
