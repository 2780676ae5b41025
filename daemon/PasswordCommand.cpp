/*
 * Sets the store's password hash from the command line while holding the data folder's lock. It
 * reads the new password, twice with echo off on a terminal or once otherwise, then scrambles and
 * hashes it and stores the hash. Each plain or scrambled copy is zeroed with sodium_memzero once
 * its next form exists.
 */
#include "daemon/PasswordCommand.h"

#include "daemon/ExclusiveLock.h"
#include "daemon/ItemDatabase.h"
#include "daemon/PasswordVault.h"
#include "protocol/PasswordTransform.h"

#include <sodium.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLineLength = 4096;

// One line from a descriptor, without its line end.
std::optional<std::string> ReadLine(int fd)
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0)
            return std::nullopt;
        if (got == 0 || c == '\n')
            break;
        // Bytes past kMaxLineLength are read and dropped, so an overlong line still ends at its
        // newline.
        if (line.size() < kMaxLineLength)
            line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> ReadHidden(const char* prompt)
{
    std::cerr << prompt << std::flush;
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the next prompt starts on a line of its own.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    auto line = ReadLine(STDIN_FILENO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return line;
}

void Wipe(std::string& text)
{
    sodium_memzero(text.data(), text.size());
}

std::optional<std::string> ReadFromTerminal()
{
    auto first = ReadHidden("New password: ");
    auto second = first ? ReadHidden("Retype new password: ") : std::nullopt;
    if (!first || !second)
        return std::nullopt;
    const bool same = *first == *second;
    // The retyped copy is always wiped; the first copy is wiped here only on a mismatch, and
    // otherwise by the caller after scrambling.
    Wipe(*second);
    if (!same) {
        Wipe(*first);
        std::cerr << "ostreld: the passwords do not match; nothing changed\n";
        return std::nullopt;
    }
    return first;
}

} // namespace

std::optional<std::string> ReadNewPassword()
{
    auto text = ::isatty(STDIN_FILENO) ? ReadFromTerminal() : ReadLine(STDIN_FILENO);
    if (!text)
        return std::nullopt;
    // Only the first 29 bytes count, as in the program's dialogs.
    if (text->size() > kMaxPasswordLength) {
        // The cut-off tail is zeroed before the resize, so those password bytes do not linger in
        // the buffer.
        sodium_memzero(text->data() + kMaxPasswordLength, text->size() - kMaxPasswordLength);
        text->resize(kMaxPasswordLength);
    }
    // The check runs after truncation, so a NUL beyond the limit is cut off and does not refuse
    // the password.
    if (text->empty() || text->find('\0') != std::string::npos) {
        Wipe(*text);
        std::cerr << "ostreld: the password must not be empty or hold a NUL byte; nothing changed\n";
        return std::nullopt;
    }
    return text;
}

int RunPasswordCommand(const DataFolder& folder)
{
    try {
        folder.Prepare();
        // The store is the daemon's alone.
        ::umask(077);
        ExclusiveLock lock;
        if (!lock.TryAcquire(folder.LockFile())) {
            std::cerr << "ostreld: a running ostreld serves " << folder.Path().string()
                      << "; stop it first, or change the password from the program\n";
            return 1;
        }
        auto text = ReadNewPassword();
        if (!text)
            return 1;
        std::string scrambled = ScramblePassword(*text);
        Wipe(*text);
        const std::string hash = PasswordVault::HashScrambled(scrambled);
        Wipe(scrambled);
        // The database is opened only for this write and closed at the end of the statement, while
        // the folder lock is still held.
        ItemDatabase(folder.DatabaseFile()).SetPasswordHash(hash);
        std::cerr << "ostreld: password set for " << folder.Path().string() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "ostreld: " << error.what() << "\n";
        return 1;
    }
}
