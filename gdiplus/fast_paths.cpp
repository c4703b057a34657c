// SPDX-License-Identifier: MIT
#include "gdiplus/fast_paths_p.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

namespace fast_paths_detail {

// Holds the process-wide state behind Taken: a mask of switched-off paths and a use count for each
// path. A list of names is first parsed into a separate mask, which is stored only if every name
// is known, so a bad list is never half applied. Relaxed ordering is enough because no other data
// is published through these atomics.
std::atomic<std::uint32_t> offMask{0};
std::array<std::atomic<unsigned>, FastPaths.size()> uses{};

}  // namespace fast_paths_detail

namespace {

// A program that keeps the layer's warnings to itself can still show this one.
Q_LOGGING_CATEGORY(FastPathsLog, "gdiplus.fast-paths")

constexpr std::uint32_t AllPaths = (std::uint32_t{1} << FastPaths.size()) - 1;

bool IsSeparator(char c)
{
    return c == ',' || c == ' ' || c == '\t' || c == '\n';
}

std::string KnownNames()
{
    std::string names = "all";
    for (const FastPathRow& row : FastPaths)
        names.append(", ").append(row.name);
    return names;
}

}  // namespace

bool ParseFastPathsOff(std::string_view names, std::uint32_t& mask, std::string& error)
{
    // Collected apart from mask, so that an unknown name late in the list leaves the caller's
    // value untouched.
    std::uint32_t parsed = 0;
    std::size_t at = 0;
    while (at < names.size()) {
        if (IsSeparator(names[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < names.size() && !IsSeparator(names[end]))
            ++end;
        const std::string_view name = names.substr(at, end - at);
        at = end;
        if (name == "all") {
            // The loop goes on after "all", so an unknown name behind it still fails the list.
            parsed = AllPaths;
            continue;
        }
        bool known = false;
        for (const FastPathRow& row : FastPaths) {
            if (row.name == name) {
                // The enum value is the bit number: "stroke-upright,vector" sets bits 6 and 10,
                // giving 0x440.
                parsed |= std::uint32_t{1} << static_cast<unsigned>(row.path);
                known = true;
            }
        }
        if (!known) {
            // Shown as given, but only its printable characters, and not without end.
            std::string shown;
            // Bytes of 0x80 and up become '?' whether char is signed or not.
            for (const char c : name.substr(0, 40))
                shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
            error = "no fast path is called \"" + shown + "\" (the paths: " + KnownNames() + ")";
            return false;
        }
    }
    mask = parsed;
    return true;
}

bool SetFastPathsOff(std::string_view names, std::string& error)
{
    std::uint32_t mask = 0;
    if (!ParseFastPathsOff(names, mask, error))
        return false;
    fast_paths_detail::offMask.store(mask, std::memory_order_relaxed);
    return true;
}

void ReadFastPathsOff()
{
    // An unset variable gives an empty array, which parses to mask 0.
    const QByteArray value = qgetenv("GDIPLUS_FAST_PATHS_OFF");
    std::string error;
    if (!SetFastPathsOff(std::string_view(value.constData(), value.size()), error)) {
        // A failed parse keeps the earlier mask, so it is cleared here to make the warning true.
        fast_paths_detail::offMask.store(0, std::memory_order_relaxed);
        qCWarning(FastPathsLog, "GDIPLUS_FAST_PATHS_OFF: %s; every path stays on", error.c_str());
    }
}

unsigned FastPathUses(FastPath path)
{
    return fast_paths_detail::uses[static_cast<std::size_t>(path)].load(std::memory_order_relaxed);
}

void ResetFastPathUses()
{
    // Only the counts are cleared; offMask keeps its paths switched off.
    for (std::atomic<unsigned>& count : fast_paths_detail::uses)
        count.store(0, std::memory_order_relaxed);
}
