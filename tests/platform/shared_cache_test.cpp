// The cache that machines share: a real redis-server, and servers that misbehave.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/crypto/chains/crl_memory.h"
#include "platform/crypto/network/cache_entry.h"
#include "platform/crypto/network/cache_server.h"
#include "platform/crypto/network/redis_cache.h"
#include "platform/support/fork_gate.h"
#include "tests/platform/trust_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/process.h"
#include "tests/support/redis_server.h"
#include "tests/support/repeating_threads.h"

namespace testkit {
namespace {

namespace service = tallow::platform;
using Clock = std::chrono::steady_clock;

constexpr long kAnyAge = std::numeric_limits<long>::max();
constexpr auto kRecent = service::RecentEntries::kLifetime;
constexpr std::size_t kLargest = service::kLargestCacheEntry;
const std::string kUrl = "http://ca.example/ca.crl";
const std::string kKey(64, 'k');

service::ByteView viewOf(const std::string& text) {
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// A server that serves one connection after the other.
class RawServer {
public:
    using Serve = std::function<void(int open)>;

    explicit RawServer(Serve serve) : serve_(std::move(serve)), listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this] { run(); });
    }
    // Sends `reply` for each command, or again and again, or keeps silent.
    explicit RawServer(const std::string& reply, bool isEndless = false, bool closes = false,
                       std::chrono::milliseconds delay = {})
        : RawServer([=, this](int open) {
              std::array<char, 4096> asked{};
              while (::recv(open, asked.data(), asked.size(), 0) > 0) {  // until the client gives up
                  ++numAsked_;
                  std::this_thread::sleep_for(delay);
                  while (!reply.empty() && ::send(open, reply.data(), reply.size(), MSG_NOSIGNAL) > 0 && isEndless) {
                  }
                  if (closes) {
                      break;
                  }
              }
          }) {}
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::shutdown(open_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    int numConnections() const { return numConnections_; }
    int numAsked() const { return numAsked_; }

private:
    void run() {
        for (int open = ::accept(listener_, nullptr, nullptr); open >= 0;
             open = ::accept(listener_, nullptr, nullptr)) {
            open_ = open;
            ++numConnections_;
            serve_(open);
            open_ = -1;
            ::close(open);
        }
    }

    const Serve serve_;
    const int listener_;
    int port_ = 0;
    std::atomic<int> open_{-1};
    std::atomic<int> numConnections_{0};
    std::atomic<int> numAsked_{0};
    std::jthread thread_;
};

class SharedCache : public testing::Test {
protected:
    void SetUp() override {
        if (!RedisServer::isInstalled()) {
            GTEST_SKIP() << "redis-server is not installed (scripts/install-dependencies servers)";
        }
    }
    std::string file(const std::string& name, const std::string& content, mode_t mode = 0600) const {
        const std::string path = folder_.write(name, content);
        ::chmod(path.c_str(), mode);
        return path;
    }
    // A new one for each call: pauses and connections of the others do not count.
    service::CacheServer& use(const std::string& url, const std::string& more = "",
                              std::chrono::milliseconds longestWait = std::chrono::seconds(10)) {
        settings_.write("[crypto]\ncache = \"" + url + "\"\n" + more);
        servers_.push_back(std::make_unique<service::CacheServer>(longestWait));
        return *servers_.back();
    }
    std::string withKey(const std::string& key = kKey) const {
        return "cache_key_file = \"" + file("key", key) + "\"\n";
    }
    // Whether an answer that is kept is found again.
    static bool works(service::CacheServer& server) {
        const service::RedisCache cache(server);
        cache.keep(kUrl, viewOf("answer"), 60);
        return cache.find(kUrl, 60, nullptr).has_value();
    }
    static std::string faultOf(service::CacheServer& server) {
        const char* const fault = server.firstFault();
        return fault == nullptr ? "" : fault;
    }
    static std::string nameOf(const std::string& url) { return "tallow:cache:1:" + service::cacheNameOf(url); }
    // One command, past the cache.
    static service::RedisValue tell(service::CacheServer& server, std::vector<std::string_view> command) {
        return server.ask(server.settings(), command, 1 << 20).value_or(service::RedisValue());
    }

    TempDir folder_;
    SettingsFile settings_{""};
    std::vector<std::unique_ptr<service::CacheServer>> servers_;
};

TEST_F(SharedCache, KeepsAnAnswerForItsTime) {
    const RedisServer redis;
    for (const std::string& more : {std::string(), withKey()}) {
        service::CacheServer& server = use(redis.url(), more);
        const service::RedisCache cache(server);
        const std::string large(3 << 20, 'x');
        EXPECT_TRUE(cache.forget(kUrl));
        EXPECT_FALSE(cache.find(kUrl, kAnyAge, nullptr));
        cache.keep(kUrl, viewOf(large), 100);
        const auto found = cache.findChanged(kUrl, 60, nullptr, {}, kLargest);
        ASSERT_TRUE(found && found->answer && std::ranges::equal(*found->answer, viewOf(large)));
        const auto again = cache.findChanged(kUrl, 60, nullptr, {viewOf(large), found->stamp}, kLargest);
        EXPECT_TRUE(again && !again->answer && again->stamp == found->stamp);
        EXPECT_FALSE(cache.findChanged(kUrl, 60, nullptr, {viewOf(large), {}}, kLargest)->answer) << "the known one";
        FILETIME later = fileTime(2);
        EXPECT_FALSE(cache.find(kUrl, kAnyAge, &later)) << "older than resync time";
        EXPECT_FALSE(cache.find(kUrl + "2", kAnyAge, nullptr));
        const long long left = tell(server, {"TTL", nameOf(kUrl)}).integer;
        EXPECT_TRUE(left > 90 && left <= 100) << left;
        cache.keep(kUrl, viewOf("new"), 60);
        EXPECT_EQ(cache.findChanged(kUrl, 60, nullptr, {viewOf(large), found->stamp}, kLargest)->answer->size(), 3U);
        EXPECT_TRUE(cache.forget(kUrl));
        cache.keep(kUrl, viewOf("old"), 0);
        EXPECT_FALSE(cache.find(kUrl, kAnyAge, nullptr)) << "nothing was kept";
        EXPECT_EQ(faultOf(server), "");
    }
}

TEST_F(SharedCache, CountsOnlyEntriesWithTheSealOfItsKey) {
    const RedisServer redis;
    const std::string other = "http://ca.example/other";
    const auto seal = [](const std::string& key, const std::string& url) {
        const service::Bytes entry = service::SharedEntries(key).seal(url, viewOf("answer"));
        return std::string(entry.begin(), entry.end());
    };
    std::vector<std::string> forged{seal("", kUrl), seal(std::string(64, 'o'), kUrl), seal(kKey, other), "", "x"};
    const std::string right = seal(kKey, kUrl);
    for (std::size_t i = 0; i < right.size(); ++i) {
        forged.push_back(right);
        forged.back()[i] = static_cast<char>(forged.back()[i] ^ 1);
    }
    forged.push_back(right.substr(0, right.size() - 1));
    forged.push_back(right + 'x');
    service::CacheServer& server = use(redis.url(), withKey());
    const service::RedisCache cache(server);
    for (const std::string& entry : forged) {
        tell(server, {"SET", nameOf(kUrl), entry});
        EXPECT_FALSE(cache.find(kUrl, kAnyAge, nullptr));
        const service::AnswerStamp known{{}, service::SharedEntries(kKey).open(kUrl, viewOf(right))->digest};
        const auto found = cache.findChanged(kUrl, kAnyAge, nullptr, {viewOf("answer"), known}, kLargest);
        EXPECT_TRUE(!found || (entry.size() >= right.size() - 6 && !found->answer)) << "its front is unchanged";
    }
    tell(server, {"SET", nameOf(kUrl), right});
    EXPECT_TRUE(cache.find(kUrl, kAnyAge, nullptr));
}

TEST_F(SharedCache, UsesNoServerThatItCannotVerifyOrThatRefusesIt) {
    const Pki& pki = Pki::shared();
    const auto serverNamed = [&](BYTE last) {  // subjectAltName: 127.0.0.last
        return issue(pki.root, {.extensions = {{"2.5.29.17", {0x30, 6, 0x87, 4, 127, 0, 0, last}}}});
    };
    const Identity named = serverNamed(1);
    const Identity otherwiseNamed = serverNamed(2);
    const RedisServer plain({.password = "secret"});
    const RedisServer tls({.password = "secret", .tls = &named});
    const RedisServer misnamed({.password = "", .tls = &otherwiseNamed});
    const auto secret = [&](mode_t mode, const std::string& text = "secret\n") {
        return "cache_password_file = \"" + file("password" + std::to_string(mode) + text.substr(0, 3), text, mode) +
               "\"\n";
    };
    const auto roots = [&](const Identity& root, const std::string& name) {
        return "cache_ca_file = \"" + file(name, root.certificatePem(), 0644) + "\"\n";
    };
    const std::string right = roots(pki.root, "right.pem");
    const std::string pipe = folder_.file("pipe");
    ::mkfifo(pipe.c_str(), 0600);
    const std::filesystem::path open = folder_.file("open");
    std::filesystem::create_directory(open);
    const std::string exposed = open / "password";
    std::filesystem::copy_file(file("password", "secret"), exposed);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    struct Row {
        std::string url, settings, fault;  // fault: part of it; empty: the cache works
    };
    for (const Row& row : {
             Row{plain.url(), secret(0600), ""},
             Row{plain.url(), secret(0600) + "cache_user = \"default\"\n", ""},
             Row{plain.url(), "", "NOAUTH"},
             Row{plain.url(), secret(0600, "wrong"), "refuses the login: WRONGPASS"},
             Row{plain.url(), secret(0600) + "cache_user = \"nobody\"\n", "WRONGPASS"},
             Row{plain.url(), "cache_user = \"nobody\"\n", "without a password file"},
             Row{plain.url(), secret(0604), "chmod o-r"},
             Row{plain.url(), secret(0620), "chmod go-w"},
             Row{plain.url(), "cache_password_file = \"/missing\"\n", "/missing: No such file"},
             Row{plain.url(), "cache_password_file = \"missing\"\n", "missing: is no absolute path"},
             Row{plain.url(), "cache_password_file = \"" + pipe + "\"\n", "is no regular file"},
             Row{plain.url(), "cache_password_file = \"" + exposed + "\"\n", "its directory can be written"},
             Row{plain.url(), secret(0600) + "cache_key_file = \"/missing\"\n", "/missing: No such file"},
             Row{plain.url(), secret(0600) + withKey("short"), "shorter than 32 octets"},
             Row{plain.url() + "x", secret(0600), "no address of the form"},
             Row{"redis://user:pass@127.0.0.1", "", "contains a login"},
             Row{"http://127.0.0.1", "", "redis:// or rediss://"},
             Row{tls.url(), secret(0600) + right, ""},
             Row{tls.url(), secret(0600) + roots(pki.ca, "wrong.pem"), "TLS: "},
             Row{misnamed.url(), right, "TLS: "},
             Row{"rediss" + plain.url().substr(5), right, "was not used: "},
             Row{"redis://nowhere.invalid", "", "looking up the name"},
             Row{"redis://127.0.0.1:" + std::to_string(closedPort()), "", "Connection refused"},
         }) {
        SCOPED_TRACE(row.url + ' ' + row.settings);
        const std::chrono::seconds wait(row.fault.empty() ? 10 : 1);
        service::CacheServer& server = use(row.url, row.settings, wait);
        EXPECT_EQ(works(server), row.fault.empty()) << faultOf(server);
        EXPECT_NE(faultOf(server).find(row.fault), std::string::npos) << faultOf(server);
        EXPECT_TRUE(row.fault.empty() == faultOf(server).empty());
        EXPECT_EQ(faultOf(server).find("secret"), std::string::npos);
        EXPECT_EQ(faultOf(server).find("pass@"), std::string::npos);
    }
}

// Over TLS poll does not see a second reply that arrived together with the first.
TEST_F(SharedCache, TakesNoSurplusReplyForTheAnswerToTheNextCommand) {
    const Pki& pki = Pki::shared();
    const Identity identity = issue(pki.root, {.extensions = {{"2.5.29.17", {0x30, 6, 0x87, 4, 127, 0, 0, 1}}}});
    const std::string pem = file("tls.pem", identity.certificatePem() + identity.key.pem());
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    ASSERT_EQ(SSL_CTX_use_certificate_file(context.get(), pem.c_str(), SSL_FILETYPE_PEM), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context.get(), pem.c_str(), SSL_FILETYPE_PEM), 1);
    const RawServer raw([&context](int open) {
        const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), SSL_free);
        std::array<char, 4096> asked{};
        SSL_set_fd(tls.get(), open);
        if (SSL_accept(tls.get()) == 1 && SSL_read(tls.get(), asked.data(), asked.size()) > 0) {
            BIO* const records = BIO_new(BIO_s_mem());  // both are sent together
            SSL_set0_wbio(tls.get(), records);
            SSL_write(tls.get(), "$5\r\nright\r\n", 11);
            SSL_write(tls.get(), "$5\r\nwrong\r\n", 11);
            char* octets = nullptr;
            const long size = BIO_get_mem_data(records, &octets);
            ::send(open, octets, static_cast<std::size_t>(size), MSG_NOSIGNAL);
            ::recv(open, asked.data(), asked.size(), 0);  // until the client closes the connection
        }
    });
    service::CacheServer& server = use("rediss" + raw.url().substr(5),
                                       "cache_ca_file = \"" + file("roots.pem", pki.root.certificatePem()) + "\"\n");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tell(server, {"GET", "key"}).text, "right") << faultOf(server);
    }
    EXPECT_EQ(raw.numConnections(), 2);
}

TEST_F(SharedCache, LeavesAServerAloneThatDoesNotAnswer) {
    const std::string element = "*4\r\n";
    struct Row {
        const char* name;
        std::string reply;
        bool isEndless;
        std::string fault;
    };
    for (const Row& row : {
             Row{"silence", "", false, "no answer in time"},
             Row{"another protocol", "HTTP/1.1 400 Bad Request\r\n\r\n", false, "protocol"},
             Row{"half a reply", "$10\r\nabc", false, "no answer in time"},
             Row{"text without an end", std::string(1 << 16, '+'), true, ""},
             Row{"elements without an end", "*1\r\n", true, "protocol"},
             Row{"too many elements", "*2147483647\r\n", false, "too large"},
             Row{"too many nested elements", "*60000\r\n*60000\r\n", false, "too large"},
             Row{"a text of 2 GB", "$2147483647\r\n" + std::string(1 << 16, 'x'), true, ""},
             Row{"a negative length", "$-2\r\n", false, "protocol"},
             Row{"more than the reply", "+OK\r\n+OK\r\n", false, "protocol"},
             Row{"a length that overflows", "$99999999999999999999999\r\n", false, "protocol"},
         }) {
        SCOPED_TRACE(row.name);
        const RawServer raw(row.reply, row.isEndless);
        service::CacheServer& server = use(raw.url(), "", service::CacheServer::kLongestWait);
        const service::RedisCache cache(server);
        const Clock::time_point begun = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            EXPECT_FALSE(cache.find(kUrl, kAnyAge, nullptr));
        }
        EXPECT_LT(Clock::now() - begun, std::chrono::seconds(50)) << "200 s if each of them waited";
        EXPECT_NE(faultOf(server).find(row.fault), std::string::npos) << faultOf(server);
        EXPECT_FALSE(faultOf(server).empty());
        EXPECT_LE(raw.numConnections(), 2);
    }
}

// The server is asked for 60 keys, all in one check. Without pauses and limits it would be asked for each.
TEST_F(SharedCache, AsksAServerThatIsSlowOrNotReadyOnlyForAWhile) {
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        std::string reply;
        milliseconds delay;
        int most;
        int least;
    };
    for (const Row& row : {
             Row{"loading", "-LOADING Redis is loading the dataset in memory\r\n", milliseconds(0), 1, 1},
             Row{"unknown error", "-ERR max number of clients reached\r\n", milliseconds(0), 1, 1},
             Row{"wrong type of one key", "-WRONGTYPE Operation against a key\r\n", milliseconds(0), 60, 2},
             Row{"slow", "$0\r\n\r\n", milliseconds(60), 4, 1},
             Row{"nearly slow", "$0\r\n\r\n", milliseconds(8), 26, 1},
         }) {
        SCOPED_TRACE(row.name);
        const RawServer raw(row.reply, false, false, row.delay);
        service::CacheServer& server = use(raw.url(), "", service::CacheServer::kLongestWait);
        CRYPTO_CHECK check{};
        check.cbSize = sizeof check;
        check.pwszProxy = check.pwszProxyCredentials = L"";
        ASSERT_TRUE(crypto_begin_check(&check));
        for (int i = 0; i < 60; ++i) {
            EXPECT_FALSE(service::RedisCache(server).find(kUrl + std::to_string(i), kAnyAge, nullptr));
        }
        crypto_end_check(&check);
        EXPECT_LE(raw.numAsked(), row.most);
        EXPECT_GE(raw.numAsked(), row.least);
    }
}

TEST_F(SharedCache, CountsWhatWasReadWithinTheLastSecond) {
    const RedisServer redis;
    service::CacheServer& server = use(redis.url());
    const service::RedisCache cache(server);
    const std::string large(20000, 'x');
    for (const std::string& answer : {std::string("small"), large}) {
        cache.keep(kUrl, viewOf(answer), 60);
        const Clock::time_point begun = Clock::now();
        const auto found = cache.findChanged(kUrl, 60, nullptr, {}, kLargest);
        ASSERT_TRUE(found);
        tell(server, {"DEL", nameOf(kUrl)});
        EXPECT_TRUE(cache.find(kUrl, 60, nullptr).has_value() == (answer != large) || Clock::now() - begun > kRecent);
        const auto again = cache.findChanged(kUrl, 60, nullptr, {viewOf(answer), found->stamp}, kLargest);
        EXPECT_TRUE((again && !again->answer) || Clock::now() - begun > kRecent);
        EXPECT_TRUE(cache.forget(kUrl));
        EXPECT_FALSE(cache.findChanged(kUrl, 60, nullptr, {viewOf(answer), found->stamp}, kLargest));
    }
}

// Where a larger CRL is not downloaded, none comes from a cache either: this one lacks the certificate.
TEST_F(SharedCache, HoldsEntriesToTheLimitsOfDownloadsAndAsksNoServerOffline) {
    const RedisServer redis;
    const Pki& pki = Pki::shared();
    const Bytes serial = {0x2A};
    const Bytes listing = makeCrl(pki.ca, {.revokedSerials = {serial}});
    const Bytes larger = makeCrl(pki.ca, {.revokedSerials = {Bytes{0x2B}, Bytes{0x2C}, Bytes{0x2D}}});
    ASSERT_GT(larger.size(), listing.size());
    const HttpServer http([&](const HttpRequest&) { return HttpReply{.body = listing}; });
    const std::string url = http.url("/crl");
    const Identity end = issue(pki.ca, {.serial = serial, .crlUrls = {url}});
    for (const bool isLimited : {false, true}) {
        const std::string limit = isLimited ? "max_crl_bytes = " + std::to_string(listing.size()) + "\n" : "";
        const TrustWorld world({pki.root}, "cache = \"" + redis.url() + "\"\n" + limit);
        const auto shared = service::UrlCache::ofSettings(true, service::CacheContent::kDownloads);
        shared->keep(url, larger, 60);
        const ChainPtr chain = chainOf({.end = end,
                                        .extra = {pki.ca},
                                        .crls = {makeCrl(pki.root, {})},
                                        .flags = CERT_CHAIN_REVOCATION_CHECK_CHAIN});
        EXPECT_EQ(errorAt(chain, 0), isLimited ? DWORD{CERT_TRUST_IS_REVOKED} : 0U);
        EXPECT_TRUE(shared->find(url, 60, nullptr));
        EXPECT_FALSE(shared->find(url, 60, nullptr, listing.size() - 1));
        EXPECT_FALSE(service::UrlCache::ofSettings(false, service::CacheContent::kDownloads)->find(url, 60, nullptr));
    }
}

TEST_F(SharedCache, GoesOnWithoutAServerThatStopsAndComesBack) {
    const RedisServer redis({.password = "secret"});
    const std::string password = folder_.file("password");
    service::CacheServer& server =
        use(redis.url(), "cache_password_file = \"" + password + "\"\n", std::chrono::seconds(1));
    EXPECT_FALSE(works(server)) << "the file is missing";
    file("password", "secret");
    for (int i = 0; i < 100 && !works(server); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(works(server)) << "after the first pause";
    redis.signal(SIGSTOP);
    EXPECT_FALSE(works(server));
    EXPECT_FALSE(service::RedisCache(server).forget(kUrl)) << "it may still be there";
    redis.signal(SIGCONT);
    bool isBack = false;
    for (int i = 0; i < 100 && !isBack; ++i) {  // the first pause is 5 s
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        isBack = works(server);
    }
    EXPECT_TRUE(isBack);
    redis.signal(SIGKILL);
    EXPECT_FALSE(works(server));
}

// A child must find no lock held: handshakes begin and fail while the process forks.
TEST_F(SharedCache, IsUsableInAChildWhileOtherThreadsUseIt) {
    const RawServer raw(std::string("\x15\x03\x03\0\x02\x02\x28", 7), false, true);  // a TLS alert
    std::string fault;
    const service::RedisServer server{*service::RedisAddress::read("rediss" + raw.url().substr(5), fault), "", "",
                                      Pki::shared().root.certificatePem()};
    const auto isRefused = [&server] {
        const service::ForkGate gate;  // as in every call of the service
        std::string why;
        service::connectRedis(server, Clock::now() + std::chrono::seconds(20), why);
        return why.starts_with("TLS: ");
    };
    ASSERT_TRUE(isRefused());
    const RepeatingThreads others(4, isRefused);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    bool isUsable = true;
    for (int i = 0; i < 250 && isUsable && Clock::now() < end; ++i) {
        isUsable = isTrueInChild(isRefused);
    }
    EXPECT_TRUE(isUsable);
}

// Every verdict is the one without a cache, whatever the entries are.
TEST_F(SharedCache, NeverChangesAVerdictByAlteredEntries) {
    const RedisServer redis;
    const Pki& pki = Pki::shared();
    const Bytes serial = {0x2A};
    const Bytes rootCrl = makeCrl(pki.root, {});
    const Bytes listing = makeCrl(pki.ca, {.revokedSerials = {serial}});
    const Bytes notListing = makeCrl(pki.ca, {});
    const Bytes ofAnother = makeCrl(caWithKey(pki.root, "ca", Key::make()), {});
    const auto expired = makeCrl(pki.ca, {.lastUpdateSeconds = -7200, .nextUpdateSeconds = -3600});
    for (const Bytes& served : {listing, notListing}) {
        std::vector<Bytes> altered{ofAnother, expired, rootCrl, pki.ca.certificate, {}, {0x30, 0x80}};
        for (std::size_t at = 0; at < notListing.size(); at += 7) {
            altered.push_back(notListing);
            altered.back()[at] ^= 0x10;
        }
        altered.push_back(Bytes(listing.begin(), listing.end() - 1));
        const HttpServer http([&](const HttpRequest&) { return HttpReply{.body = served}; });
        const TrustWorld world({pki.root}, "cache = \"" + redis.url() + "\"\n");
        service::CacheServer server(std::chrono::seconds(10));
        for (std::size_t i = 0; i < altered.size(); ++i) {
            const std::string url = http.url("/" + std::to_string(i));
            const service::Bytes entry = service::SharedEntries("").seal(url, altered[i]);
            tell(server, {"SET", nameOf(url), {reinterpret_cast<const char*>(entry.data()), entry.size()}});
            const ChainPtr chain = chainOf({.end = issue(pki.ca, {.serial = serial, .crlUrls = {url}}),
                                            .extra = {pki.ca},
                                            .crls = {rootCrl},
                                            .flags = CERT_CHAIN_REVOCATION_CHECK_CHAIN});
            EXPECT_EQ(errorAt(chain, 0), served == listing ? DWORD{CERT_TRUST_IS_REVOKED} : 0U) << i;
            const auto kept = service::RedisCache(server).find(url, kAnyAge, nullptr);
            const bool isReplaced = kept && std::ranges::equal(*kept, served);
            EXPECT_TRUE(isReplaced || service::CacheServer::ofProcess().firstFault() != nullptr) << "by the download";
        }
    }
}

}  // namespace
}  // namespace testkit
