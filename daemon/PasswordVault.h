#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What a check of several candidates came to: the accepted one, if any, and
// how many slow verifications it spent on wrong ones.
struct VaultVerdict {
    std::optional<std::size_t> accepted;
    unsigned wrongSlowChecks = 0;
};

// Holds the password as an Argon2id hash of its scrambled form and checks
// candidates against it. After one slow verification succeeds, a keyed digest
// of the accepted form (with a key made at random for this process) answers
// every later check in constant time; a new password drops it.
class PasswordVault {
public:
    explicit PasswordVault(std::string passwordHash);
    PasswordVault(const PasswordVault&) = delete;
    PasswordVault& operator=(const PasswordVault&) = delete;
    ~PasswordVault();

    // The Argon2id hash (libsodium's string form, interactive limits) of a
    // scrambled password. Throws when hashing fails.
    static std::string HashScrambled(std::string_view scrambled);

    // The index of the candidate that is the password, if any. Spends at
    // most one slow verification, on the first candidate, and none when the
    // digest of the password is already known.
    std::optional<std::size_t> Accept(std::span<const std::string_view> candidates);
    // The same, spending up to `maxSlowChecks` slow verifications on the
    // first candidates in turn, for the one reading that is not settled by
    // its most likely candidate; every wrong one is counted in the verdict.
    VaultVerdict AcceptAmong(std::span<const std::string_view> candidates, std::size_t maxSlowChecks);
    bool Accept(std::string_view candidate);

    // Takes a new hash (already stored by the caller) and drops the digest.
    void Replace(std::string passwordHash);

private:
    using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

    Digest KeyedDigest(std::string_view text) const;
    std::optional<std::size_t> MatchDigest(std::span<const std::string_view> candidates, const Digest& known) const;
    bool VerifySlowly(const std::string& hash, std::string_view candidate);

    mutable std::mutex m_mutex;
    std::string m_strHash;
    std::uint64_t m_nGeneration = 0;
    std::optional<Digest> m_acceptedDigest;
    std::array<unsigned char, crypto_generichash_KEYBYTES> m_key{};
    // Argon2id takes 64 MiB per check: one at a time keeps the daemon small.
    std::mutex m_slowCheckMutex;
};
