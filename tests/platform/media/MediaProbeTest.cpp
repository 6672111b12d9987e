// The media probe: play lengths of real files, nothing for anything else, and never a second
// file or address named inside a downloaded one (the concat script below gives 1000 when
// followed).
#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "foundation/RunState.h"
#include "platform/media/MediaProbe.h"
#include "support/TempDir.h"

using namespace media_fixtures;

// Each WAV length is samples divided by rate: 8000 / 8000 gives 1000 ms, 40000 / 16000 gives 2500,
// and 4000 / 8000 gives 500. Every other file gives 0. The playlist and the concat script name
// sound.wav and would give 1000 if followed.
TEST(MediaProbeTest, LengthsInMilliseconds)
{
    TempDir dir;
    const std::string second = dir.Write("sound.wav", WavBytes(8000, 8, 1, 8000));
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
        {"a concat script naming the sound", dir.Write("list.ffconcat", "ffconcat version 1.0\nfile 'sound.wav'\nduration 1\n"), 0},
        {"MIDI", dir.Write("tune.mid", MidiBytes()), 0},
        {"a folder", dir.Path().string(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeMediaDurationMs(c.path), c.duration) << c.name;
}

// A zero time limit has already passed, so the probe returns 0. Under the scoped run state, only
// kRunChecking lets the probe measure the 1000 ms file, while Stopping and Exiting make it return
// 0.
TEST(MediaProbeTest, StopsWithTheRunStateAndTheTimeLimit)
{
    TempDir dir;
    const std::string path = dir.Write("sound.wav", WavBytes(8000, 8, 1, 8000));
    EXPECT_EQ(ProbeMediaDurationMs(path, std::chrono::milliseconds(0)), 0) << "a time limit already passed";
    for (int state : {kRunStopping, kRunExiting, kRunChecking}) {
        CRunState runState;
        runState.Set(state);
        CScopedRunState scope(runState);
        EXPECT_EQ(ProbeMediaDurationMs(path), state == kRunChecking ? 1000 : 0) << state;
    }
}
