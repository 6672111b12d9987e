// The media probe over libavformat: open with whitelists and bounded probing, read the stream
// information without decoding a picture, take the container's duration, close on every path.
#include "engines/media/MediaProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <string>

#include "engines/media/MediaInput.h"
#include "foundation/DebugLog.h"
#include "foundation/RunState.h"
#include "platform/RegularFile.h"

namespace {

// Demuxers of self-contained files. Playlist, concat, image-sequence and other demuxers that
// open further files or addresses are never on it.
constexpr const char* kFormatWhitelist =
    "wav,w64,aiff,au,caf,voc,mp3,aac,ac3,eac3,flac,ogg,wv,ape,mpc,amr,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,avi,"
    "asf,flv,mpeg,mpegts,rm,mxf,nut";
constexpr const char* kProbeSize = "1048576";
constexpr const char* kAnalyzeDuration = "5000000";

void QuietLibraryOnce()
{
    static const bool s_quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)s_quiet;
}

// The decoders reading the stream information may open: the audio ones. Some audio streams have
// a length only through the bit rate their decoder reports (raw E-AC-3, Creative Voice), and an
// audio decoder's frames are bounded by its codec. A video decoder would size its frame buffers
// from the dimensions the file declares (a few bytes can declare 16,000 x 16,000), so none is
// ever opened, nor a subtitle decoder: the length never needs them.
const char* AudioDecoderWhitelist()
{
    static const std::string s_names = [] {
        std::string names;
        void* at = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&at)) {
            if (codec->type != AVMEDIA_TYPE_AUDIO || av_codec_is_decoder(codec) == 0)
                continue;
            if (!names.empty())
                names += ',';
            names += codec->name;
        }
        // An empty list still admits nothing.
        return names;
    }();
    return s_names.c_str();
}

struct Deadline {
    std::chrono::steady_clock::time_point end;
};

int Interrupt(void* opaque)
{
    const auto* deadline = static_cast<const Deadline*>(opaque);
    return std::chrono::steady_clock::now() >= deadline->end || IsStoppingOrExiting(GetRunState()) ? 1 : 0;
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

} // namespace

bool InspectMediaInput(const std::string& path, std::chrono::milliseconds timeLimit,
                       const std::function<void(const AVFormatContext& input)>& inspect)
{
    QuietLibraryOnce();
    // The library opens the file itself, and would wait on a FIFO: it gets the descriptor's own
    // name once the file is known to be a regular one. "file:" first, so that nothing in the
    // name selects a protocol.
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        LogPrintf(LOG_ERRORS, "media probe: cannot open %s (%d)\n", path.c_str(), errno);
        return false;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } held{fd};
    const std::string url = "file:/proc/self/fd/" + std::to_string(fd);

    Deadline deadline{std::chrono::steady_clock::now() + timeLimit};
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return false;
    raw->interrupt_callback.callback = Interrupt;
    raw->interrupt_callback.opaque = &deadline;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    av_dict_set(&options, "probesize", kProbeSize, 0);
    av_dict_set(&options, "analyzeduration", kAnalyzeDuration, 0);
    av_dict_set(&options, "codec_whitelist", AudioDecoderWhitelist(), 0);
    // On failure avformat_open_input frees the context itself; options keeps what it did not use.
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        LogPrintf(LOG_ERRORS, "media probe: cannot open %s (%d)\n", path.c_str(), opened);
        return false;
    }
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (const int found = avformat_find_stream_info(input.get(), nullptr); found < 0) {
        LogPrintf(LOG_ERRORS, "media probe: no stream information in %s (%d)\n", path.c_str(), found);
        return false;
    }
    // The reading may have ended early through the interrupt and still report success.
    if (Interrupt(&deadline) != 0)
        return false;
    inspect(*input);
    return true;
}

int32_t ProbeMediaDurationMs(const std::string& path, std::chrono::milliseconds timeLimit)
{
    int64_t duration = AV_NOPTS_VALUE;
    if (!InspectMediaInput(path, timeLimit, [&duration](const AVFormatContext& input) { duration = input.duration; }))
        return 0;
    if (duration == AV_NOPTS_VALUE || duration < 0)
        return 0;
    const int64_t ms = duration / 1000;
    return ms > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(ms);
}
