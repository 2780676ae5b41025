#pragma once

#include <string>

// Where ostrelctl reads passwords: the first lines of a file ("-" is
// standard input), standard input when it is not a terminal, or else the
// terminal with echo off. Never an argument nor the environment.
class PasswordSource {
public:
    explicit PasswordSource(std::string passwordFile);

    // The next password; prompts on the terminal. Throws CtlFailure (usage)
    // when there is none or it is empty.
    std::string Next(const std::string& prompt);
    // On a terminal, asks twice and insists both agree; from a file, one line.
    std::string NextConfirmed(const std::string& prompt);

private:
    bool FromTerminal() const;
    std::string ReadLine();

    std::string m_passwordFile;
    std::string m_fileText;
    std::size_t m_filePosition = 0;
    bool m_fileRead = false;
};
