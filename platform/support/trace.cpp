// Trace output. All state is constant-initialised and has nothing to destroy, since contexts are opened and closed by
// static objects of other libraries, before and after this one's own statics live.
#include "platform/support/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/support/fork_gate.h"
#include "platform/support/settings_table.h"
#include "platform/support/support_service.h"

struct TSupportDbContext_ {
    std::string module;
    TSupportDbContext_* next = nullptr;
};

namespace {

using tallow::platform::ForkGate;
namespace setting = tallow::platform::setting;

constexpr unsigned int kAskSettings = 0x80000000U;  // not a level: the settings were not read yet

// One for each name, and never freed: it is closed at the end of the process, while other threads may still use it.
constinit std::atomic<TSupportDbContext_*> contexts{nullptr};
constinit std::atomic<unsigned int> activeLevels{kAskSettings};
constinit std::mutex sinkMutex;  // guards the three below
constinit int sink = STDERR_FILENO;
constinit bool forced = false;  // opened with support_trace_open; the settings do not apply

void replaceSink(int descriptor) {
    if (sink != STDERR_FILENO) {
        close(sink);
    }
    sink = descriptor;
}

// A plain file or a device such as a terminal; -1 with errno otherwise. A pipe would make every traced call wait for
// its reader, and end the process when the reader is gone.
int openFile(const char* path) {
    const int descriptor =
        open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, S_IRUSR | S_IWUSR);
    struct stat status {};
    if (descriptor != -1 &&
        (fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISCHR(status.st_mode)))) {
        close(descriptor);
        errno = EACCES;
        return -1;
    }
    return descriptor;
}

unsigned int levelsOfSettings() {
    using tallow::platform::flagOf;
    using tallow::platform::numberOf;
    return flagOf(setting::enabled, false) ? static_cast<unsigned int>(numberOf(setting::levels)) & ~kAskSettings : 0;
}

// Called for the first line after a change of the settings.
unsigned int askSettings() {
    const std::scoped_lock lock(sinkMutex);
    unsigned int levels = activeLevels.load(std::memory_order_acquire);
    if (levels != kAskSettings) {
        return levels;
    }
    levels = levelsOfSettings();
    const std::string file = levels == 0 ? std::string() : tallow::platform::textOf(setting::file);
    const int descriptor = file.empty() ? -1 : openFile(file.c_str());
    replaceSink(descriptor == -1 ? STDERR_FILENO : descriptor);
    activeLevels.store(levels, std::memory_order_release);
    return levels;
}

std::string head(const std::string& module, const char* function, int line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields{};
    gmtime_r(&now.tv_sec, &fields);
    std::array<char, 32> time{};
    strftime(time.data(), time.size(), "%Y-%m-%dT%H:%M:%S", &fields);
    std::array<char, 64> rest{};
    snprintf(rest.data(), rest.size(), ".%03ldZ %ld ", now.tv_nsec / 1000000, static_cast<long>(syscall(SYS_gettid)));
    return time.data() + (rest.data() + module) + ' ' + (function == nullptr ? "" : function) + ':' +
           std::to_string(line) + ' ';
}

std::string formatted(const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    // The analyser loses sight of the caller's va_start. NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int length = vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

// The UTF-8 character at `at`, of two or three octets; 0 for any other.
unsigned int characterAt(const std::string& text, size_t at) {
    const auto octet = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U; };
    const auto follows = [&](size_t i) { return (octet(i) & 0xC0U) == 0x80; };
    if ((octet(0) & 0xE0U) == 0xC0 && follows(1)) {
        return (octet(0) & 0x1FU) << 6 | (octet(1) & 0x3FU);
    }
    if ((octet(0) & 0xF0U) == 0xE0 && follows(1) && follows(2)) {
        return (octet(0) & 0x0FU) << 12 | (octet(1) & 0x3FU) << 6 | (octet(2) & 0x3FU);
    }
    return 0;
}

// C1 controls, line and paragraph separators, and characters that are invisible or change the direction of writing.
bool isHidden(unsigned int character) {
    return (character >= 0x80 && character < 0xA0) || character == 0x00AD || character == 0x061C ||
           character == 0x180E || (character >= 0x200B && character <= 0x200F) ||
           (character >= 0x2028 && character <= 0x202E) || (character >= 0x2060 && character <= 0x206F) ||
           character == 0xFEFF;
}

// Traced text may come from the network: escapes everything that controls a terminal or misleads a reader.
std::string visible(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned int character = characterAt(text, i);
        std::array<char, 16> escaped{};
        if (c < 0x20 || c == 0x7F) {
            snprintf(escaped.data(), escaped.size(), "\\x%02X", c);
        } else if (character != 0 && isHidden(character)) {
            snprintf(escaped.data(), escaped.size(), character < 0x100 ? "\\x%02X" : "\\u{%04X}", character);
            i += (c & 0xE0U) == 0xC0 ? 1 : 2;
        }
        if (escaped[0] != '\0') {
            shown += escaped.data();
        } else {
            shown += text[i];
        }
    }
    return shown;
}

// The start of the next authority of an address at or after `from`: after "://" of any scheme, or after "http:" and
// "https:" with any number of slashes.
size_t nextAuthority(const std::string& text, size_t from) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t next = std::string::npos;
    for (const char* mark : {"://", "http:", "https:"}) {
        const size_t found = lower.find(mark, from);
        next = found == std::string::npos ? next : std::min(next, found + std::strlen(mark));
    }
    return next == std::string::npos ? next : std::min(text.find_first_not_of("/\\", next), text.size());
}

// Addresses may contain a login, "http://name:password@host/"; the password is never traced.
std::string withoutPasswords(std::string text) {
    for (size_t at = nextAuthority(text, 0); at != std::string::npos; at = nextAuthority(text, at)) {
        const size_t end = std::min(text.find_first_of("/?# \t\r\n\"<>", at), text.size());
        size_t host = text.rfind('@', end);
        if (host == std::string::npos || host < at) {
            host = text.rfind("%40", end);
        }
        const size_t colon = std::min(text.find(':', at), text.find("%3A", at));
        if (host != std::string::npos && host > at && colon < host) {
            text.replace(colon + 1, host - colon - 1, "***");
        }
    }
    return text;
}

// A quoted text counts as one address, even if malformed: all between the colon after its scheme and its last '@' may
// be a password.
std::string withoutQuotedPassword(std::string text) {
    const size_t close = text.rfind('"');
    const size_t at = text.rfind('@', close);
    size_t begin = text.find('"');
    if (close == std::string::npos || at == std::string::npos || at < begin) {
        return text;
    }
    const size_t scheme = text.find(':', begin);
    begin = scheme < at && text.compare(scheme, 3, "://") == 0 ? scheme + 3 : begin + 1;
    const size_t colon = text.find(':', text[begin] == '[' ? text.find(']', begin) : begin);
    if (colon < at) {
        text.replace(colon + 1, at - colon - 1, "***");
    }
    return text;
}

void writeWhole(const std::string& line) {
    const std::scoped_lock lock(sinkMutex);
    for (size_t written = 0; written < line.size();) {
        const ssize_t count = write(sink, line.data() + written, line.size() - written);
        if (count == 0 || (count < 0 && errno != EINTR)) {
            return;
        }
        written += count > 0 ? static_cast<size_t>(count) : 0;
    }
}

}  // namespace

void tallow::platform::traceFollowsSettings() noexcept {
    const ForkGate gate;
    const std::scoped_lock lock(sinkMutex);
    if (!forced) {
        activeLevels.store(kAskSettings, std::memory_order_release);
    }
}

TSupportDbContext_* support_print_init(unsigned int /*reserved*/, const char* name, unsigned int /*first*/,
                                       unsigned int /*second*/) {
    try {
        auto made = std::make_unique<TSupportDbContext_>(TSupportDbContext_{name == nullptr ? "" : name});
        TSupportDbContext_* newest = contexts.load(std::memory_order_acquire);
        do {
            for (TSupportDbContext_* context = newest; context != nullptr; context = context->next) {
                if (context->module == made->module) {
                    return context;
                }
            }
            made->next = newest;
        } while (!contexts.compare_exchange_weak(newest, made.get(), std::memory_order_acq_rel));
        return made.release();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void support_print_done(TSupportDbContext_* /*context*/) {}

int support_print_is(TSupportDbContext_* context, unsigned int level) {
    if (context == nullptr) {
        return 0;
    }
    unsigned int levels = activeLevels.load(std::memory_order_acquire);
    if (levels == kAskSettings) {
        const ForkGate gate;
        try {
            levels = askSettings();
        } catch (...) {
            return 0;
        }
    }
    return (levels & level & ~kAskSettings) != 0 ? 1 : 0;
}

void support_dprint_print_(TSupportDbContext_* context, const char* format, const char* file, int line,
                           const char* function, ...) {
    static_cast<void>(file);  // always empty in the library: the function identifies the place
    if (context == nullptr || format == nullptr) {
        return;
    }
    const int savedErrno = errno;
    const ForkGate gate;
    va_list arguments;
    va_start(arguments, function);
    try {
        std::string text = formatted(format, arguments);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        writeWhole(head(context->module, function, line) +
                   visible(withoutPasswords(withoutQuotedPassword(std::move(text)))) + '\n');
    } catch (...) {
        // Out of memory: only the line is lost.
        errno = savedErrno;
    }
    va_end(arguments);
    errno = savedErrno;
}

int support_trace_open(unsigned int levels, const char* path) {
    int descriptor = STDERR_FILENO;
    if (levels != 0 && path != nullptr) {
        descriptor = openFile(path);
        if (descriptor == -1) {
            return static_cast<int>(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        }
    }
    const ForkGate gate;
    const std::scoped_lock lock(sinkMutex);
    replaceSink(descriptor);
    forced = levels != 0;
    activeLevels.store(forced ? levels & ~kAskSettings : kAskSettings, std::memory_order_release);
    return 0;
}
