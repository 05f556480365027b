// The built program on a private X display: shot mode, the window hidden
// until the page is ready or 4 s pass, a second launch handing over to
// the first, SIGTERM ending it cleanly, the not-found page, and no
// display at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ZTestDisplay.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

// A working folder for one run of the program. Its XDG folders are the
// display's (the test program's environment): the accessibility bus the
// first program starts on the display lives in that runtime folder, and
// every later web process binds it.
class ProgramHome {
public:
    const std::string& Folder() const { return m_folder; }
    std::string Log() const {
        std::string text;
        ztest::ReadFile(m_folder + "/program.log", &text);
        return text;
    }
    std::vector<std::string> Env() const { return {"TMPDIR=" + m_folder}; }
    static int Shell(const std::string& command, std::string* out = nullptr) {
        int code = -1;
        std::string text = ztest::RunCommand(command, "", &code);
        if (out != nullptr) *out = text;
        return code;
    }

private:
    ztest::TempFolder m_temp{"ostrel-program"};
    std::string m_folder = m_temp.Path();
};

std::string EnvDir(const char* name) {
    const char* dir = getenv(name);
    return dir != nullptr ? dir : "";
}

std::string RuntimeDir() {
    return EnvDir("XDG_RUNTIME_DIR");
}

bool StartProgram(ztest::Process* process, const ProgramHome& home, std::vector<std::string> args,
                  const std::string& program = OSTREL_PROGRAM) {
    ztest::ProcessOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = home.Env();
    options.workDir = home.Folder();
    options.logPath = home.Folder() + "/program.log";
    std::string error;
    bool started = process->Start(options, &error);
    EXPECT_TRUE(started) << error;
    return started;
}

// The exit status once it ends within timeoutMs; -1 when it did not.
int WaitExit(ztest::Process* process, int timeoutMs) {
    for (int waited = 0; process->Running(); waited += 20) {
        if (waited >= timeoutMs) return -1;
        usleep(20 * 1000);
    }
    return process->Stop();
}

ztest::TestDisplay* Display() {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    EXPECT_NE(display, nullptr) << error;
    return display;
}

// Whether the program's main window is mapped now.
bool WindowViewable(ztest::TestDisplay* display, pid_t pid) {
    int code = 0;
    std::string ids =
        display->Run("xdotool search --onlyvisible --pid " + std::to_string(pid), &code);
    return code == 0 && !ids.empty();
}

// The shot's size and count of distinct colours (one: a blank fill).
struct ShotFigures {
    int width = 0, height = 0, colours = 0;
};

ShotFigures MeasureShot(const std::string& png) {
    int code = -1;
    std::string out = ztest::RunPython("from PIL import Image\n"
                                       "im = Image.open('" +
                                           png +
                                           "').convert('RGB')\n"
                                           "print(im.size[0], im.size[1], "
                                           "len(im.getcolors(1 << 24)))\n",
                                       "", &code);
    ShotFigures figures;
    EXPECT_EQ(sscanf(out.c_str(), "%d %d %d", &figures.width, &figures.height, &figures.colours), 3)
        << out;
    return figures;
}

TEST(EMProgramGui, ShotWritesThePage) {
    ASSERT_NE(Display(), nullptr);
    ProgramHome home;
    ztest::Process program;
    std::string png = home.Folder() + "/shot.png";
    ASSERT_TRUE(StartProgram(&program, home, {"--shot", png}));
    int status = WaitExit(&program, 30000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out;
    EXPECT_EQ(ProgramHome::Shell("pngcheck '" + png + "' 2>&1", &out), 0) << out;
    // The page is drawn: the window's size, and many colours rather than
    // one blank fill.
    ShotFigures figures = MeasureShot(png);
    EXPECT_EQ(figures.width, 1320);
    EXPECT_EQ(figures.height, 840);
    EXPECT_GT(figures.colours, 16);
    // The inbox is filled: the message list's column holds rows of text.
    int code = -1;
    out = ztest::RunPython("from PIL import Image\n"
                           "im = Image.open('" +
                               png +
                               "').convert('L').crop((240, 240, 600, 700))\n"
                               "print(sum(1 for p in im.getdata() if p < 140))\n",
                           "", &code);
    EXPECT_GT(atoi(out.c_str()), 3000) << out;
    EXPECT_EQ(code, 0);
    // Shot mode takes no instance lock and shows no tray icon.
    EXPECT_FALSE(ztest::FileExists(RuntimeDir() + "/ostrel/instance.sock"));
}

// A busy machine, played by a stylesheet that arrives only after 4 s: the
// engine paints nothing before it, so the shot must wait for the load.
TEST(EMProgramGui, ShotWaitsForASlowPage) {
    ASSERT_NE(Display(), nullptr);
    ProgramHome home;
    std::string bin = home.Folder() + "/bin";
    const std::string exe = OSTREL_PROGRAM;
    std::string web = exe.substr(0, exe.rfind('/')) + "/web";
    ASSERT_EQ(ProgramHome::Shell("mkdir -p '" + bin + "' && cp '" OSTREL_PROGRAM "' '" + bin +
                                 "/ostrel' && cp -r '" + web + "' '" + bin + "/web' && mv '" + bin +
                                 "/web/app.css' '" + home.Folder() + "/app.css' && mkfifo '" + bin +
                                 "/web/app.css'"),
              0);
    ztest::Process writer;
    ztest::ProcessOptions options;
    options.argv = {"sh", "-c",
                    "sleep 4; exec cat '" + home.Folder() + "/app.css' > '" + bin +
                        "/web/app.css'"};
    std::string error;
    ASSERT_TRUE(writer.Start(options, &error)) << error;
    ztest::Process program;
    std::string png = home.Folder() + "/shot.png";
    ASSERT_TRUE(StartProgram(&program, home, {"--shot", png}, bin + "/ostrel"));
    int status = WaitExit(&program, 40000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << home.Log();
    EXPECT_GT(MeasureShot(png).colours, 16);
}

// A page that fills itself only after 4 s (well after its load) and then
// says "win.ready": the shot shows it filled, not as it stood at the load.
TEST(EMProgramGui, ShotWaitsForThePageToSayReady) {
    ASSERT_NE(Display(), nullptr);
    ProgramHome home;
    std::string bin = home.Folder() + "/bin";
    ASSERT_EQ(ProgramHome::Shell("mkdir -p '" + bin + "/web' && cp '" OSTREL_PROGRAM "' '" + bin +
                                 "/ostrel'"),
              0);
    std::ofstream(bin + "/web/index.html")
        << "<!doctype html><html><head><meta charset='utf-8'>"
           "<script src='late.js'></script></head><body style='margin:0;background:#fff'>"
           "</body></html>";
    std::ofstream(bin + "/web/late.js")
        << "setTimeout(function () {\n"
           "  for (var i = 0; i < 40; i++) {\n"
           "    var d = document.createElement('div');\n"
           "    d.style.cssText = 'height:20px;background:hsl(' + i * 9 + ',70%,50%)';\n"
           "    document.body.appendChild(d);\n"
           "  }\n"
           "  window.zorva.invoke('win.ready');\n"
           "}, 4000);\n";
    ztest::Process program;
    std::string png = home.Folder() + "/shot.png";
    ASSERT_TRUE(StartProgram(&program, home, {"--shot", png}, bin + "/ostrel"));
    int status = WaitExit(&program, 30000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << home.Log();
    EXPECT_GE(MeasureShot(png).colours, 40);
}

TEST(EMProgramGui, MissingPageShowsTheNotFoundHeading) {
    ASSERT_NE(Display(), nullptr);
    ProgramHome home;
    std::string copy = home.Folder() + "/bin/ostrel";
    ASSERT_EQ(ProgramHome::Shell("mkdir -p '" + home.Folder() +
                                 "/bin' && cp '" OSTREL_PROGRAM "' '" + copy + "'"),
              0);
    ztest::Process program;
    std::string png = home.Folder() + "/shot.png";
    ASSERT_TRUE(StartProgram(&program, home, {"--shot", png}, copy));
    int status = WaitExit(&program, 30000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << home.Log();
    // A white page with one dark heading in its top-left corner.
    int code = -1;
    std::string out =
        ztest::RunPython("from PIL import Image\n"
                         "im = Image.open('" +
                             png +
                             "').convert('L')\n"
                             "w, h = im.size\n"
                             "dark = [(x, y) for y in range(0, h, 2) for x in range(0, w, 2) if "
                             "im.getpixel((x, y)) < 128]\n"
                             "print(len(dark), max(y for x, y in dark) if dark else -1)\n",
                         "", &code);
    int dark = 0, lowest = 0;
    ASSERT_EQ(sscanf(out.c_str(), "%d %d", &dark, &lowest), 2) << out;
    EXPECT_GT(dark, 20);
    EXPECT_LT(lowest, 120);
}

TEST(EMProgramGui, HiddenUntilReadyOrFourSecondsThenHandOffAndTerm) {
    ztest::TestDisplay* display = Display();
    ASSERT_NE(display, nullptr);
    ProgramHome home;
    // A copy without its page: the not-found page never says "win.ready",
    // so only the fallback or a hand-off shows the window.
    std::string copy = home.Folder() + "/bin/ostrel";
    ASSERT_EQ(ProgramHome::Shell("mkdir -p '" + home.Folder() +
                                 "/bin' && cp '" OSTREL_PROGRAM "' '" + copy + "'"),
              0);
    ztest::Process first;
    ASSERT_TRUE(StartProgram(&first, home, {}, copy));
    usleep(1500 * 1000);
    EXPECT_FALSE(WindowViewable(display, first.Pid()));
    // A second launch hands its link over and ends with 0 at once.
    ztest::Process second;
    ASSERT_TRUE(StartProgram(&second, home, {"mailto:li@example.cn"}, copy));
    int status = WaitExit(&second, 10000);
    ASSERT_TRUE(WIFEXITED(status)) << status << home.Log();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The hand-off restores the window before the fallback would.
    bool shown = false;
    for (int i = 0; i < 50 && !shown; ++i, usleep(20 * 1000))
        shown = WindowViewable(display, first.Pid());
    EXPECT_TRUE(shown) << home.Log();
    // SIGTERM ends the loop and the store is saved on the way out: the
    // settings file (removed now if the start wrote it) is written again.
    std::string settings = EnvDir("XDG_DATA_HOME") + "/BrenlowMail/ostrel_settings.json";
    unlink(settings.c_str());
    status = first.Stop(10000);
    ASSERT_TRUE(WIFEXITED(status)) << status << home.Log();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ztest::FileExists(settings)) << home.Log();
    EXPECT_FALSE(ztest::FileExists(RuntimeDir() + "/ostrel/instance.sock"));
}

// With its page the window shows once the page says "win.ready", well
// before the fallback.
TEST(EMProgramGui, ShownWhenThePageIsReady) {
    ztest::TestDisplay* display = Display();
    ASSERT_NE(display, nullptr);
    ProgramHome home;
    ztest::Process program;
    ASSERT_TRUE(StartProgram(&program, home, {}));
    bool shown = false;
    for (int i = 0; i < 400 && !shown; ++i, usleep(20 * 1000))
        shown = WindowViewable(display, program.Pid());
    EXPECT_TRUE(shown);
    int status = program.Stop(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(EMProgram, NoDisplayExitsWithOne) {
    ProgramHome home;
    int code = -1;
    std::string out =
        ztest::RunCommand("cd '" + home.Folder() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
                              home.Folder() + "' '" OSTREL_PROGRAM "' 2>&1",
                          "", &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
}

} // namespace
