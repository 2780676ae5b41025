/*
 * Keeps the one password as a libsodium Argon2id string and checks candidate passwords against it.
 * The first slow verification that succeeds stores a keyed generic-hash digest of the accepted
 * candidate, and later checks only compare digests. Replace swaps the hash, raises a generation
 * number and drops the digest. The generation is read under the lock before the slow check runs
 * unlocked, so a verification against an old hash cannot store its digest after a Replace.
 */
#include "daemon/PasswordVault.h"

#include <algorithm>
#include <stdexcept>

PasswordVault::PasswordVault(std::string passwordHash) : m_strHash(std::move(passwordHash))
{
    // The key is made afresh for each vault, so a digest means nothing to any other process.
    crypto_generichash_keygen(m_key.data());
}

PasswordVault::~PasswordVault()
{
    sodium_memzero(m_key.data(), m_key.size());
}

std::string PasswordVault::HashScrambled(std::string_view scrambled)
{
    char hash[crypto_pwhash_STRBYTES];
    // libsodium's string form carries its own salt and limits, so this string alone is enough for
    // crypto_pwhash_str_verify later.
    if (crypto_pwhash_str(hash, scrambled.data(), scrambled.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("cannot hash the password (out of memory)");
    return hash;
}

std::optional<std::size_t> PasswordVault::Accept(std::span<const std::string_view> candidates)
{
    // With one slow check allowed, Argon2id verifies only the first candidate, the most likely
    // reading. Later candidates can match only against a digest that is already known.
    return AcceptAmong(candidates, 1).accepted;
}

VaultVerdict PasswordVault::AcceptAmong(std::span<const std::string_view> candidates, std::size_t maxSlowChecks)
{
    VaultVerdict verdict;
    if (candidates.empty())
        return verdict;
    std::string hash;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // The digest belongs to the one password, so it settles every
        // candidate: no slow check is needed either way.
        if (m_acceptedDigest) {
            verdict.accepted = MatchDigest(candidates, *m_acceptedDigest);
            return verdict;
        }
        hash = m_strHash;
        generation = m_nGeneration;
    }
    // At least one slow check is made even when 0 is asked for. For example, three candidates with
    // maxSlowChecks 2 verify candidates 0 and 1 only.
    const std::size_t checks = std::min(candidates.size(), std::max<std::size_t>(maxSlowChecks, 1));
    for (std::size_t i = 0; i < checks; ++i) {
        // The slow check runs without m_mutex, so digest checks and Replace are not held up for
        // the Argon2id time.
        if (!VerifySlowly(hash, candidates[i])) {
            ++verdict.wrongSlowChecks;
            continue;
        }
        std::lock_guard lock(m_mutex);
        // If a Replace raised the generation meanwhile, the candidate matched the old password:
        // its digest is not kept, though this call still reports it accepted.
        if (generation == m_nGeneration)
            m_acceptedDigest = KeyedDigest(candidates[i]);
        verdict.accepted = i;
        return verdict;
    }
    return verdict;
}

bool PasswordVault::Accept(std::string_view candidate)
{
    return Accept(std::span<const std::string_view>(&candidate, 1)).has_value();
}

void PasswordVault::Replace(std::string passwordHash)
{
    std::lock_guard lock(m_mutex);
    m_strHash = std::move(passwordHash);
    ++m_nGeneration;
    m_acceptedDigest.reset();
}

PasswordVault::Digest PasswordVault::KeyedDigest(std::string_view text) const
{
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       m_key.data(), m_key.size());
    return digest;
}

std::optional<std::size_t> PasswordVault::MatchDigest(std::span<const std::string_view> candidates,
                                                      const Digest& known) const
{
    std::optional<std::size_t> match;
    // Every candidate is compared, so the time does not tell which one matched.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Digest digest = KeyedDigest(candidates[i]);
        // Only the first match is kept as the result, even when a later candidate matches as well.
        if (sodium_memcmp(digest.data(), known.data(), digest.size()) == 0 && !match)
            match = i;
    }
    return match;
}

bool PasswordVault::VerifySlowly(const std::string& hash, std::string_view candidate)
{
    std::lock_guard lock(m_slowCheckMutex);
    return crypto_pwhash_str_verify(hash.c_str(), candidate.data(), candidate.size()) == 0;
}
