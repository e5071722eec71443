// The operating-system layer on this system: what it tells of files and of this process.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/child_process.h"
#include "os/files.h"
#include "os/this_process.h"

namespace {

namespace fs = std::filesystem;

// A folder named after this process's id, so test processes running at the same time keep apart.
// Within one process each Scratch has the same path, so two must not be alive at once: the second
// would empty the folder of the first.
struct Scratch {
    fs::path path;
    Scratch() {
        path = fs::temp_directory_path() / ("os_test." + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would make the links and FIFOs
        // below fail because their names are taken.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code form does not throw on a file system error; an exception leaving a
        // destructor would end the whole test program.
        fs::remove_all(path, ec);
    }
    std::string at(const std::string& name) const { return (path / name).string(); }
};

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller's next line. An existing file is emptied first.
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(OsFiles, KindAndIdOfWhatAPathNames) {
    Scratch s;
    put(s.at("file"), "x");
    // A relative link target is looked up from the link's own folder, so this finds the scratch
    // file whatever the working directory is.
    fs::create_symlink("file", s.at("link"));
    fs::create_symlink("nowhere", s.at("dangling"));
    fs::create_directory(s.at("folder"));
    ASSERT_EQ(::mkfifo(s.at("fifo").c_str(), 0600), 0);
    os::FileId file;
    ASSERT_TRUE(os::file_id_of(s.at("file"), file));
    struct Case {
        const char* name;
        os::FileKind kind;
        bool followed_is_file;  // file_id_of names the file
        bool own_regular;       // own_regular_file_id finds a regular file of its own there
    };
    for (const Case c : {Case{"file", os::FileKind::Regular, true, true}, Case{"link", os::FileKind::Regular, true, false},
                         Case{"dangling", os::FileKind::Missing, false, false},
                         Case{"missing", os::FileKind::Missing, false, false},
                         Case{"folder", os::FileKind::Other, false, false},
                         Case{"fifo", os::FileKind::Other, false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::file_kind(s.at(c.name)), c.kind);
        os::FileId id;
        // The && gives false both when no id is found and when the id is another file's, so the
        // folder's row holds either way.
        EXPECT_EQ(os::file_id_of(s.at(c.name), id) && id == file, c.followed_is_file);
        os::FileId own;
        EXPECT_EQ(os::own_regular_file_id(s.at(c.name), own), c.own_regular);
        if (c.own_regular) {
            EXPECT_EQ(own, file);
        }
    }
    // A hard link is the same file by another name; a copy is another.
    fs::create_hard_link(s.at("file"), s.at("hard"));
    fs::copy_file(s.at("file"), s.at("copy"));
    os::FileId hard, copy;
    ASSERT_TRUE(os::file_id_of(s.at("hard"), hard) && os::file_id_of(s.at("copy"), copy));
    EXPECT_EQ(hard, file);
    EXPECT_NE(copy, file);
}

TEST(OsFiles, OnlyARegularFileOpensForReadingAndAFifoDoesNotHang) {
    Scratch s;
    put(s.at("file"), "bytes");
    fs::create_directory(s.at("folder"));
    ASSERT_EQ(::mkfifo(s.at("fifo").c_str(), 0600), 0);
    std::FILE* f = os::open_regular_file_for_reading(s.at("file"));
    ASSERT_NE(f, nullptr);
    char room[8] = {};
    // Eight bytes are asked for and the file holds five, so the read stops at the end of the file.
    EXPECT_EQ(std::fread(room, 1, sizeof room, f), 5u);
    std::fclose(f);
    const auto before = std::chrono::steady_clock::now();
    for (const char* name : {"folder", "fifo", "missing"}) EXPECT_EQ(os::open_regular_file_for_reading(s.at(name)), nullptr) << name;
    // A FIFO with no writer would block a plain open for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST(OsFiles, AnUnnamedFileAppearsOnlyWhenLinkedAndNeverOverAnother) {
    Scratch s;
    const int fd = os::open_unnamed_file(s.path.string());
    if (fd < 0) GTEST_SKIP() << "no unnamed files in " << s.path;
    const std::uint8_t bytes[] = {'w', 'h', 'o', 'l', 'e'};
    ASSERT_TRUE(os::write_all(fd, bytes, sizeof bytes));
    // The bytes are written, yet the folder lists nothing: the file has no name until it is
    // linked.
    EXPECT_TRUE(fs::is_empty(s.path));
    put(s.at("taken"), "other");
    EXPECT_FALSE(os::link_unnamed_file(fd, s.at("taken")));
    // EEXIST tells a taken name from other failures. The refusal must also leave fd usable, since
    // the same descriptor is linked under a free name next.
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(os::link_unnamed_file(fd, s.at("new")));
    ASSERT_TRUE(os::close_file(fd));
    EXPECT_EQ(fs::file_size(s.at("new")), sizeof bytes);
    EXPECT_EQ(fs::file_size(s.at("taken")), 5u);
}

// Run by the test below in a child of its own: says the arguments this process has.
TEST(OsThisProcess, DISABLED_SaysItsArguments) {
    const auto args = os::arguments();
    ASSERT_TRUE(args);
    // The brackets and the line end keep an empty argument visible and show where one with a space
    // stops.
    for (const std::string& a : *args) std::printf("argument[%s]\n", a.c_str());
}

TEST(OsThisProcess, ItsArgumentsAreThoseItWasStartedWith) {
    // The filter picks the test above, and the second option is needed because gtest skips names
    // that begin with DISABLED_. The rest are hard to pass on unchanged: a space, an empty string,
    // bytes outside ASCII and an option gtest does not know.
    const std::vector<std::string> args{"--gtest_filter=OsThisProcess.DISABLED_SaysItsArguments",
                                        "--gtest_also_run_disabled_tests", "two words", "", "\xc3\xbc-\xc3\x9f", "--length-pass"};
    int fds[2];
    ASSERT_TRUE(os::make_child_pipe(fds));
    const os::ChildId child = os::start_child(os::executable_path().string(), args, -1, fds[1]);
    // A pipe reports its end only when every write end is closed, so this process must give up its
    // copy before it reads.
    os::close_file(fds[1]);
    ASSERT_GT(child, 0);
    std::string said;
    EXPECT_TRUE(os::read_child_output_unless_stopped(child, fds[0], said, [] { return false; }));
    os::close_file(fds[0]);
    // The output is read before the wait: a child stuck writing to a full pipe would never exit.
    EXPECT_EQ(os::wait_child(child), 0) << said;
    std::string expected;
    // The arguments form one block, such as "argument[two words]" followed by "argument[]", so the
    // search also proves their order and that nothing stands between them. The program's name and
    // gtest's own lines may surround it.
    for (const std::string& a : args) expected += "argument[" + a + "]\n";
    EXPECT_NE(said.find(expected), std::string::npos) << said;
}

// The CPUs it may use are those of its affinity mask, not the machine's: pinned to one, then
// to two if the machine has them, and back to what it had.
TEST(OsThisProcess, CountsTheCpusItMayRunOn) {
    cpu_set_t had;
    ASSERT_EQ(::sched_getaffinity(0, sizeof had, &had), 0);
    EXPECT_EQ(os::usable_cpus(), static_cast<unsigned>(CPU_COUNT(&had)));
    std::vector<int> allowed;
    // The allowed CPUs need not start at 0 or be adjacent. With a mask of 2 and 5 the rounds pin
    // to 2, then to 2 and 5; pinning to CPU 0 would be refused.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &had)) allowed.push_back(cpu);
    for (std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (allowed.size() < count) continue;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &pinned);
        ASSERT_EQ(::sched_setaffinity(0, sizeof pinned, &pinned), 0);
        EXPECT_EQ(os::usable_cpus(), count);
        // The mask outlives the test and is inherited by children and new threads, so it is put
        // back in each round. The count is checked with EXPECT, so a wrong count still gets here.
        ASSERT_EQ(::sched_setaffinity(0, sizeof had, &had), 0);
    }
}

TEST(OsThisProcess, AStopEndsTheReadOfAChildAtOnce) {
    int fds[2];
    ASSERT_TRUE(os::make_child_pipe(fds));
    // The child prints nothing and holds the pipe open for 30 seconds, so a return within 5 can
    // come only from the stop.
    const os::ChildId child = os::start_child("sleep", {"30"}, -1, fds[1]);
    os::close_file(fds[1]);
    ASSERT_GT(child, 0);
    static int asked = 0;
    const auto before = std::chrono::steady_clock::now();
    std::string said;
    // The first three questions are answered no and the fourth yes, so the read has to ask
    // repeatedly while no output arrives.
    EXPECT_FALSE(os::read_child_output_unless_stopped(child, fds[0], said, [] { return ++asked > 3; }));
    os::close_file(fds[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // Killed and waited for: nothing of it is left.
    EXPECT_FALSE(os::process_lives(child));
}

TEST(OsChildProcess, AWordInTheEnvironmentReachesThatChildAlone) {
    const auto said_by = [](bool told) {
        int fds[2];
        EXPECT_TRUE(os::make_child_pipe(fds));
        // The child's shell expands the variable, not this process. printf adds no line end, so an
        // unset word gives exactly the empty string.
        const std::vector<std::string> args{"-c", "printf %s \"$OS_TEST_WORD\""};
        const os::ChildId child = told ? os::start_child_told("sh", args, -1, fds[1], "OS_TEST_WORD", "told")
                                       : os::start_child("sh", args, -1, fds[1]);
        os::close_file(fds[1]);
        std::string said;
        EXPECT_TRUE(os::read_child_output_unless_stopped(child, fds[0], said, [] { return false; }));
        os::close_file(fds[0]);
        EXPECT_EQ(os::wait_child(child), 0);
        return said;
    };
    // The told child goes first: a word left in this process's environment would be inherited by
    // the second child and printed.
    EXPECT_EQ(said_by(true), "told");
    EXPECT_EQ(said_by(false), "") << "the word stayed in this process's environment";
}

TEST(OsChildProcess, AWriteToAChildThatNeverReadsEndsAtAStop) {
    int fds[2];
    ASSERT_TRUE(os::make_child_pipe(fds));
    const os::ChildId child = os::start_child("sleep", {"30"}, fds[0], -1);
    os::close_file(fds[0]);
    ASSERT_GT(child, 0);
    // Far more than the pipe holds: the write waits for room that never comes.
    const std::vector<std::uint8_t> bytes(8 << 20, 0x55);
    // One thread sets this while the other polls it, hence atomic; static lets both lambdas use it
    // without a capture.
    static std::atomic<bool> stop{false};
    std::thread asker([] {
        // The delay gives the write time to fill the pipe and start waiting before the stop comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(os::write_to_child_unless_stopped(fds[1], bytes.data(), bytes.size(), [] { return stop.load(); }));
    // EINTR marks the stop, as against a broken pipe; errno is read before another call can change
    // it.
    EXPECT_EQ(errno, EINTR);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    asker.join();
    os::close_file(fds[1]);
    os::end_child(child);
    EXPECT_FALSE(os::process_lives(child));
}

TEST(OsFiles, AWriteGoesThroughTheLinksToTheFileTheyName) {
    Scratch s;
    put(s.at("file"), "x");
    fs::create_symlink("file", s.at("to_file"));
    fs::create_symlink("to_file", s.at("to_link"));
    fs::create_symlink(s.at("none"), s.at("to_none"));
    fs::create_symlink("/dev/null", s.at("to_device"));
    fs::create_symlink("loop_b", s.at("loop_a"));
    fs::create_symlink("loop_a", s.at("loop_b"));
    struct Case {
        const char* name;
        std::string target;
    };
    // Links are followed to the last name, even one that does not exist yet: to_link leads through
    // to_file to file. A link to a device and a loop of links give back the name that was asked
    // for.
    for (const Case& c : {Case{"file", s.at("file")}, Case{"to_file", s.at("file")}, Case{"to_link", s.at("file")},
                          Case{"to_none", s.at("none")}, Case{"to_device", s.at("to_device")},
                          Case{"loop_a", s.at("loop_a")}, Case{"missing", s.at("missing")}})
        EXPECT_EQ(os::write_target(s.at(c.name)), c.target) << c.name;
}

}  // namespace
