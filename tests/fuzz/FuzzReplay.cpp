// Runs a fuzz target over saved inputs without libFuzzer, so a corpus also runs as a plain test:
//   <program> (folder | file)...
// Every regular file of a folder (not of its subfolders) is one input. Fails when no input was
// found or a path could not be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Replay(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    // Exactly the input's size, so reading past its end is caught as it is under libFuzzer.
    const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t ran = 0;
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        std::vector<fs::path> files;
        if (fs::is_directory(path, error)) {
            for (const auto& entry : fs::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end()); // the same order on every run
        } else if (fs::is_regular_file(path, error)) {
            files.push_back(path);
        }
        if (error || files.empty()) {
            std::fprintf(stderr, "replay: no input in %s\n", argv[i]);
            failed = true;
        }
        for (const auto& file : files) {
            if (Replay(file))
                ++ran;
            else
                failed = true;
        }
    }
    std::printf("replay: ran %zu inputs\n", ran);
    return ran == 0 || failed ? 1 : 0;
}
