/*
 * Reads passwords either from the terminal, with echo off for one getline, or line by line from a
 * password file or standard input that is read whole on first use. The terminal path keeps the
 * prior terminal settings in a file-scope global, so a SIGINT or SIGTERM handler can put echo back
 * before the process dies by that same signal. File-backed reads keep a cursor into the cached
 * text, so each Next call takes the following line. An empty line, or running out of lines, ends
 * in a usage failure.
 */
#include "PasswordSource.h"

#include "CtlFailure.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace {

// Shared with the signal handler: the settings in force before echo was switched off.
termios g_savedTerminal{};
// Set only when tcsetattr succeeded, so neither the handler nor the destructor touches the
// terminal if echo was never changed.
volatile std::sig_atomic_t g_echoOff = 0;

// Ctrl-C at the prompt must not leave the terminal without echo.
extern "C" void RestoreEchoAndDie(int signal)
{
    if (g_echoOff != 0)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    // Going back to the default action before raising makes the process end by the same signal, so
    // its parent sees the real cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EchoOff {
public:
    EchoOff()
    {
        // When standard input is no terminal, or its settings cannot be read, echo is left as it
        // is and no handler is installed.
        if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The handlers go in before echo goes off, so no signal can arrive while echo is off and
        // no handler is set.
        std::signal(SIGINT, RestoreEchoAndDie);
        std::signal(SIGTERM, RestoreEchoAndDie);
        // TCSAFLUSH drops input typed before the prompt, so it is not taken as part of the
        // password.
        g_echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0 ? 1 : 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff()
    {
        if (g_echoOff != 0)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
};

std::string WithoutLineEnd(std::string line)
{
    // Strips the whole trailing run of CR and LF, so "secret\r" from a CRLF file gives "secret".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

PasswordSource::PasswordSource(std::string passwordFile) : m_passwordFile(std::move(passwordFile)) {}

bool PasswordSource::FromTerminal() const
{
    // A named file, "-" included, always goes through ReadLine, so "-" never prompts even when
    // standard input is a terminal.
    return m_passwordFile.empty() && ::isatty(STDIN_FILENO) != 0;
}

std::string PasswordSource::ReadLine()
{
    // The source is read once to its end, so a pipe must be closed before the first password comes
    // back; later calls only move m_filePosition.
    if (!m_fileRead) {
        std::ostringstream text;
        if (m_passwordFile.empty() || m_passwordFile == "-") {
            text << std::cin.rdbuf();
        } else {
            std::ifstream file(m_passwordFile, std::ios::binary);
            if (!file)
                throw CtlFailure(kExitUsage, "cannot read the password file " + m_passwordFile);
            text << file.rdbuf();
        }
        m_fileText = text.str();
        m_fileRead = true;
    }
    if (m_filePosition >= m_fileText.size())
        return {};
    std::size_t end = m_fileText.find('\n', m_filePosition);
    if (end == std::string::npos)
        end = m_fileText.size();
    std::string line = m_fileText.substr(m_filePosition, end - m_filePosition);
    // Steps past the newline. For "a\nb" the first call gives "a" and sets the position to 2; the
    // second finds no newline, gives "b" and sets it to 4, so a third returns "".
    m_filePosition = end + 1;
    return WithoutLineEnd(std::move(line));
}

std::string PasswordSource::Next(const std::string& prompt)
{
    std::string password;
    if (FromTerminal()) {
        std::cerr << prompt << ": " << std::flush;
        {
            EchoOff quiet;
            std::getline(std::cin, password);
        }
        // The Enter key was not echoed, so this newline keeps later output off the prompt line.
        std::cerr << '\n';
        password = WithoutLineEnd(std::move(password));
    } else {
        password = ReadLine();
    }
    if (password.empty())
        throw CtlFailure(kExitUsage, "no password given (" + prompt + ")");
    return password;
}

std::string PasswordSource::NextConfirmed(const std::string& prompt)
{
    std::string first = Next(prompt);
    // From a file only one line is taken; on a terminal the second entry must match the first
    // exactly after line-end trimming.
    if (FromTerminal() && Next(prompt + " (again)") != first)
        throw CtlFailure(kExitUsage, "the two passwords differ");
    return first;
}
