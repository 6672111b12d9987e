// CPngWriteQueue: writes pictures as PNG files in the fixed colours (CPngFile, through a temporary
// file each) on helper threads, so that the thread making the pictures goes on drawing the next.
// A picture may also be handed over as the routine that draws it, which then runs on a helper
// too. The files come out as CPngFile would write them one after another; only the order in which
// they appear differs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/pictures/Picture.h"

class CError;

class CPngWriteQueue {
public:
    // helpers 0: every picture is written at once by Submit. byteLimit: the pixels held by
    // pictures not yet written; Submit waits while more would be held (one picture is always
    // taken, however large).
    CPngWriteQueue(unsigned helpers, size_t byteLimit);
    // Waits for the writes under way; a failure not yet thrown by Finish is dropped.
    ~CPngWriteQueue();
    CPngWriteQueue(const CPngWriteQueue&) = delete;
    CPngWriteQueue& operator=(const CPngWriteQueue&) = delete;

    // Takes the picture (Rgb32 or Indexed217) to be written as path. A failed write is kept for
    // Finish; once one is kept, pictures not yet started are dropped unwritten.
    void Submit(Picture picture, std::string path);
    // Takes a picture still to be drawn: draw makes it (on a helper; at once without helpers)
    // and is let go before the write; bytes: what the drawing holds until then (the picture and
    // what draw keeps), counted against the limit as a picture's pixels are. A failure of draw
    // (a CError*, no memory) is kept for Finish as a failed write is.
    void Submit(std::function<Picture()> draw, size_t bytes, std::string path);
    // Waits until every picture taken is written, then throws the first failure (a CError*, as
    // CPngFile::Save throws it). The queue takes pictures again afterwards.
    void Finish();

    // Helpers for the pictures of one save: one fewer than the processors the process may use,
    // at most four.
    static unsigned DefaultHelpers();

private:
    struct Job {
        Picture picture;
        std::string path;
        std::function<Picture()> draw; // the picture still to be drawn, or none
        size_t bytes = 0;              // held against the limit until written
    };

    void Enqueue(Job job);
    void Run();
    // Draws the job's picture if it has to, then writes it; the failure comes back (null when it
    // was written).
    static CError* Write(Job& job) noexcept;

    std::vector<std::thread> m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job came, or the queue stops
    std::condition_variable m_room;  // a job was written
    std::deque<Job> m_jobs;          // taken, not started
    size_t m_heldBytes = 0;          // of the jobs taken and not yet written
    size_t m_writing = 0;            // jobs a helper is writing
    size_t m_byteLimit;
    CError* m_failure = nullptr;
    bool m_stop = false;
};
