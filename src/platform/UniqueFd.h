/*
 * Holds one descriptor and closes it on destruction, on reset or when another is moved in; -1
 * marks an empty holder. Moving empties the source, so the descriptor is closed once.
 */
#pragma once
// A file descriptor that closes itself.

#include <utility>

#include <unistd.h>

namespace platform {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : FFd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and leave the holder empty.
        if (this != &other) {
            reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    void reset()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

} // namespace platform
