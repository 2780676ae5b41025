// Peak memory of the item list showing a folder of 100,000 entries, against
// the same list empty: each is one run of this program under
// /usr/bin/time -v, and the difference of their maximum resident sizes is
// printed with its ratio.

#include "listview/CSortListCtrl.h"
#include "listview/ItemListFiller.h"
#include "support/TempFolder.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kEntries = 100000;

// A host folder in Windows form on the drive C: that is "/".
std::string WindowsForm(const std::string& hostFolder)
{
    std::string windows = "C:" + hostFolder + "/";
    for (char& c : windows)
        c = c == '/' ? '\\' : c;
    return windows;
}

// Shows the list with the entries of a host folder (none when it is empty)
// and lets it paint once.
int ShowList(int argc, char** argv, const std::string& folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CSortListCtrl list;
    list.resize(640, 480);
    list.show();
    const DriveMap drives({{'C', "/"}});
    ItemListFiller filler(list, drives, {});
    if (!folder.empty())
        filler.FillFolderView(WindowsForm(folder), QStringLiteral("Protected"));
    QApplication::processEvents();
    std::printf("rows: %d\n", list.Model().RowCount());
    return 0;
}

void MakeEntries(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (int index = 0; index < kEntries; ++index) {
        const std::string name = (folder / ("entry-" + std::to_string(index) + (index % 2 ? ".txt" : ".doc"))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// The maximum resident size in kilobytes that /usr/bin/time -v reports.
long PeakKilobytes(const std::string& self, const std::string& folder)
{
    const std::string command = "/usr/bin/time -v '" + self + "' --child '" + folder + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string output;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    ::pclose(pipe);
    const std::string key = "Maximum resident set size (kbytes): ";
    const auto at = output.find(key);
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + key.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child")
        return ShowList(argc, argv, argv[2] == std::string("-") ? std::string() : argv[2]);
    if (::access("/usr/bin/time", X_OK) != 0) {
        std::printf("ListViewMemory: /usr/bin/time is missing (package time); nothing measured\n");
        return 0;
    }
    TempFolder folder;
    MakeEntries(folder / "BIG");
    const long empty = PeakKilobytes(argv[0], "-");
    const long full = PeakKilobytes(argv[0], (folder / "BIG").string());
    if (empty <= 0 || full <= 0) {
        std::printf("ListViewMemory: no figure from /usr/bin/time\n");
        return 1;
    }
    std::printf("ListViewMemory: empty list %ld KB, 100,000 rows %ld KB: %.1f MB more, ratio %.2fx "
                "(goal: under 100 MB more)\n",
                empty, full, static_cast<double>(full - empty) / 1024.0, static_cast<double>(full) / empty);
    return 0;
}
