// The media probe, standing in for the Media Control Interface's length query: the play length
// of an audio or video file through libavformat, and nothing else.
//
// Only the file itself is read: the "file" protocol alone, ordinary containers and audio
// formats only (never playlists, concat scripts, image sequences or anything that names further
// files or addresses), bounded probing, and a time limit that a stop or exit of the program
// also ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

inline constexpr std::chrono::milliseconds kMediaProbeTimeLimit{10000};

// The play length in milliseconds (clamped to 2,147,483,647), or 0 when there is none: a
// missing, empty, damaged or refused file, a format without a length, the time limit passed or
// the run state stopping or exiting.
int32_t ProbeMediaDurationMs(const std::string& path, std::chrono::milliseconds timeLimit = kMediaProbeTimeLimit);
