// The service's exchange with a responder over real sockets: what is sent, which responses are accepted, the limits.
#include <curl/curl.h>
#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/crypto/crypto_service.h"
#include "platform/crypto/network/address_rules.h"
#include "platform/crypto/network/fetch.h"
#include "tests/platform/environment_fixture.h"
#include "tests/platform/exchange_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/settings_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tlv.h"
#include "tests/support/vectors.h"

namespace testkit {
namespace {

// libcurl is started here, before any exchange: with SSLKEYLOGFILE set, and with an allocator that can be made to fail.
class LibcurlOfTheTest {
public:
    LibcurlOfTheTest() {
        ::setenv("SSLKEYLOGFILE", keyLog().c_str(), 1);
        curl_global_init_mem(
            CURL_GLOBAL_DEFAULT, [](std::size_t size) { return fails() ? nullptr : std::malloc(size); }, std::free,
            [](void* block, std::size_t size) { return fails() ? nullptr : std::realloc(block, size); },
            [](const char* text) { return fails() ? nullptr : ::strdup(text); },
            [](std::size_t count, std::size_t size) { return fails() ? nullptr : std::calloc(count, size); });
    }
    std::string keyLog() const { return folder_.file("keys.log"); }

    static inline long failAt = -1;  // counts down; the allocation that finds 0 fails

private:
    static bool fails() { return failAt >= 0 && failAt-- == 0; }

    TempDir folder_;
};
const LibcurlOfTheTest libcurl;

TEST(SendPkiRequest, PostsUnchangedBytesAndReturnsTheBody) {
    HttpServer server([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; });
    const Bytes request = bytesOf(std::string("\0\x30\xFF body", 8));
    const PostResult result = post(server.url("/ocsp"), request);
    EXPECT_EQ(result.body, bytesOf("answer"));
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/ocsp");
    EXPECT_EQ(seen.body, request);
    EXPECT_EQ(seen.header("content-type"), "application/ocsp-request");
    EXPECT_EQ(seen.header("user-agent"), "agent/1");
    EXPECT_EQ(seen.header("accept-encoding"), "");
}

TEST(SendPkiRequest, ReportsFailuresAndStatuses) {
    struct Row {
        const char* what;
        HttpReply reply;
        unsigned long status;
        DWORD lastError = 0;  // 0: any
    };
    const auto raw = [](const std::string& text) { return HttpReply{.rawReply = bytesOf(text)}; };
    const auto length = [&raw](const std::string& digits) {
        return raw("HTTP/1.1 200 OK\r\nContent-Length: " + digits + "\r\n\r\nx");
    };
    const Row rows[] = {
        {"server error keeps its status", {.status = 500, .body = bytesOf("sorry")}, 500},
        {"closed without an octet", {.closeAtOnce = true}, 0},
        {"body cut short", {.body = Bytes(4000, 1), .cutBodyAfter = 1000}, 0},
        {"chunked body cut short", {.body = Bytes(4000, 1), .framing = BodyFraming::kChunked, .cutBodyAfter = 1000}, 0},
        {"body above the limit", {.padBodyTo = (1 << 20) + 1}, 0},
        {"chunked body above the limit", {.framing = BodyFraming::kChunked, .padBodyTo = (1 << 20) + 1}, 0},
        {"no HTTP at all", {.rawReply = bytesOf("hello\r\n\r\n")}, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"negative status", {.rawReply = bytesOf("HTTP/2-1 200 OK\r\n\r\n")}, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"length above 63 bits", length("9223372036854775808"), 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"length above 64 bits", length("18446744073709551617"), 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"length that is no number", length("5;"), 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"lengths that differ", length("9\r\nContent-Length: 1"), 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"endless header", raw("HTTP/1.1 200 OK\r\nX: " + std::string(200000, 'a') + "\r\n\r\n"), 0,
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"header cut short", raw("HTTP/1.1 200 OK\r\nX: y\r\n"), 0, ERROR_INTERNET_CONNECTION_ABORTED},
        {"refusal cut short", raw("HTTP/1.1 403 No\r\nContent-Length: 9\r\n\r\nx"), 403, ERROR_ACCESS_DENIED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HttpServer server([&row](const HttpRequest&) { return row.reply; });
        const PostResult result = post(server.url(), bytesOf("request"));
        EXPECT_EQ(result.status, row.status);
        EXPECT_NE(result.lastError, 0u);
        EXPECT_TRUE(row.lastError == 0 || row.lastError == result.lastError) << result.lastError;
        EXPECT_TRUE(row.status != 0 || result.body.empty());
    }
    const PostResult unreachable = post("http://127.0.0.1:" + std::to_string(closedPort()), bytesOf("x"));
    EXPECT_EQ(unreachable.status, 0u);
    EXPECT_EQ(unreachable.lastError, ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(post("file:///etc/passwd", bytesOf("x")).lastError, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
}

TEST(SendPkiRequest, DecompressesNothing) {
    const Bytes packed = fromHex("1F8B08000000000002034BCC2B2E4F2D0200254ADDDA06000000");
    HttpReply reply{.headers = {{"Content-Encoding", "gzip"}}, .body = packed};
    HttpServer server([&](const HttpRequest&) { return reply; });
    EXPECT_EQ(post(server.url(), bytesOf("request")).body, packed);
    for (const char* coding : {"gzip", "chunked, gzip", "Deflate"}) {
        SCOPED_TRACE(coding);
        reply.headers = {{"Transfer-Encoding", coding}};
        reply.framing = BodyFraming::kUntilClose;
        const PostResult result = post(server.url(), bytesOf("request"));
        EXPECT_EQ(result.status, 0u);
        EXPECT_EQ(result.lastError, ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }
}

TEST(SendPkiRequest, FollowsARedirectWithTheWholePostOrNotAtAll) {
    HttpServer target([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; });
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        HttpServer server([&](const HttpRequest&) { return redirectTo(target.url("/new"), status); });
        EXPECT_EQ(post(server.url(), bytesOf("request")).body, bytesOf("answer"));
        EXPECT_EQ(target.requests().back().method, "POST");
        EXPECT_EQ(target.requests().back().body, bytesOf("request"));
    }
    const std::size_t reached = target.requests().size();
    for (const HttpReply& reply : {redirectTo(target.url(), 303), redirectTo("file:///etc/passwd")}) {
        HttpServer server([&](const HttpRequest&) { return reply; });
        const PostResult result = post(server.url(), bytesOf("request"));
        EXPECT_EQ(result.status, 0u);
        EXPECT_EQ(result.lastError, ERROR_HTTP_REDIRECT_FAILED);
    }
    HttpServer loop([&loop](const HttpRequest&) { return redirectTo(loop.url()); });
    EXPECT_EQ(post(loop.url(), bytesOf("request")).lastError, ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(loop.requests().size(), 4u);
    EXPECT_EQ(target.requests().size(), reached);
}

TEST(SendPkiRequest, SendsProxyCredentialsOnlyToTheProxy) {
    HttpServer proxy([](const HttpRequest& request) {
        return request.header("proxy-authorization").empty()
                   ? HttpReply{.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"p\""}}}
                   : HttpReply{.body = bytesOf("through")};
    });
    const PostResult result = post("http://responder.invalid/x", bytesOf("request"), proxy.url(""), "user:secret");
    EXPECT_EQ(result.body, bytesOf("through"));
    const HttpRequest seen = proxy.requests().back();
    EXPECT_EQ(seen.target, "http://responder.invalid/x");
    EXPECT_EQ(seen.header("proxy-authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(seen.header("authorization"), "");
}

TEST(SendPkiRequest, RejectsHeaderInjection) {
    HttpServer server([](const HttpRequest&) { return HttpReply{}; });
    const Bytes body = bytesOf("request");
    EXPECT_EQ(post(server.url(), body, {}, {}, L"agent\r\nX-Smuggled: 1").lastError, ERROR_INVALID_PARAMETER);
    for (const char* target : {"/a\r\nX-Smuggled: 1", "/a HTTP/1.1\r\n\r\n", "/\n", "/\x7F"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(post(server.url(target), body).status, 0u);
    }
    EXPECT_EQ(post(server.url(), body, server.url("\r\nX: 1"), {}).status, 0u);
    EXPECT_EQ(post(server.url(), body, server.url(""), "user:pass\r\nX: 1").lastError, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(server.requests().size(), 0u);
}

// ---- The rules of a check -------------------------------------------------------------------------------------------

TEST(AddressRules, ClassifiesAddressesInEveryForm) {
    using enum tallow::platform::AddressClass;
    const auto wordFor = [](const std::string& host) {
        const tallow::platform::AddressClass found = tallow::platform::classOfHost(host);
        return found == kPublic ? "public" : found == kPrivate ? "private" : "special";
    };
    expectVectors("platform/hosts.txt", {{"class", wordFor}});
}

TEST(SendPkiRequest, ContactsUnusualAddressesOnlyWhenTheyWereNamed) {
    HttpServer server([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; });
    HttpServer redirecting([&](const HttpRequest& request) {
        return redirectTo(request.target == "/any" ? "http://0.0.0.0:" + std::to_string(server.port()) : server.url());
    });
    const auto at = [&](const char* host) {
        return "http://" + std::string(host) + ':' + std::to_string(server.port());
    };
    const auto errorOf = [](const std::string& url, DWORD flags, const std::string& proxy = {}) {
        const Check check(flags, proxy);
        return post(url, bytesOf("x"), proxy).lastError;
    };
    EXPECT_EQ(post(at("0.0.0.0"), bytesOf("x")).status, 200u) << "outside of a check the caller chose it";
    EXPECT_EQ(errorOf(at("0.0.0.0"), CRYPTO_CHECK_ADDRESS_NAMED), 0u);
    EXPECT_EQ(errorOf(at("127.0.0.1"), 0), 0u);
    std::size_t reached = server.requests().size();
    for (const DWORD flags : {0u, CRYPTO_CHECK_ADDRESS_NAMED}) {
        EXPECT_EQ(errorOf(redirecting.url("/any"), flags), ERROR_NETWORK_ACCESS_DENIED);
    }
    EXPECT_EQ(errorOf(at("0.0.0.0"), 0), ERROR_NETWORK_ACCESS_DENIED);
    EXPECT_EQ(errorOf("http://169.254.169.254/", 0, server.url("")), ERROR_NETWORK_ACCESS_DENIED) << "through a proxy";
    EXPECT_EQ(server.requests().size(), reached);
    EXPECT_EQ(errorOf("http://169.254.169.254/", CRYPTO_CHECK_ADDRESS_NAMED, server.url("")), 0u);

    const SettingsFile settings("[crypto]\nrefuse_private_addresses = true\n");
    EXPECT_EQ(errorOf(at("127.0.0.1"), CRYPTO_CHECK_ADDRESS_NAMED), 0u);
    reached = server.requests().size();
    for (const char* host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]"}) {
        EXPECT_EQ(errorOf(at(host), 0), ERROR_NETWORK_ACCESS_DENIED) << host;
    }
    EXPECT_EQ(errorOf(redirecting.url("/"), CRYPTO_CHECK_ADDRESS_NAMED), ERROR_NETWORK_ACCESS_DENIED) << "another port";
    EXPECT_EQ(server.requests().size(), reached);
}

TEST(SendPkiRequest, CallsTheObserverBeforeARedirect) {
    HttpServer target([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; });
    HttpServer server([&](const HttpRequest&) { return redirectTo(target.url("/next"), 307); });
    for (const bool permits : {true, false}) {
        std::wstring seen;
        Check check;
        auto observer = std::pair{&seen, permits};
        check.pvOnRedirect = &observer;
        check.pfnOnRedirect = [](void* context, LPCWSTR address, DWORD status) -> BOOL {
            const auto& [text, verdict] = *static_cast<decltype(observer)*>(context);
            *text = address + std::to_wstring(status);
            return verdict ? TRUE : FALSE;
        };
        EXPECT_EQ(post(server.url(), bytesOf("x")).lastError, permits ? 0u : ERROR_HTTP_REDIRECT_FAILED);
        EXPECT_EQ(seen, wide(target.url("/next") + "307"));
    }
    EXPECT_EQ(target.requests().size(), 1u);
}

TEST(SendPkiRequest, SendsALoginOnlyToItsServerAfterAChallenge) {
    HttpServer target([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; });
    HttpServer server([&](const HttpRequest& request) {
        if (request.target != "/open" && request.header("authorization").empty()) {
            return HttpReply{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"r\""}}};
        }
        return request.target == "/away"   ? redirectTo(target.url("/new"))
               : request.target == "/side" ? redirectTo(target.url("/new").substr(5))
               : request.target == "/back" ? redirectTo("http://other:pass@127.0.0.1/")
               : request.target == "/down" ? redirectTo("/end")
                                           : HttpReply{.body = bytesOf("answer")};
    });
    const auto sent = [&](const std::string& path, DWORD flags, DWORD schemes) {
        const Check check(flags, {}, schemes);
        return post("http://us%65r:secret@127.0.0.1:" + std::to_string(server.port()) + path, bytesOf("request"));
    };
    constexpr DWORD kNamed = CRYPTO_CHECK_ADDRESS_NAMED;
    for (const char* path : {"/end", "/down", "/away", "/side"}) {
        EXPECT_EQ(sent(path, kNamed, CRYPTO_AUTH_BASIC).body, bytesOf("answer")) << path;
        EXPECT_EQ(server.requests().back().header("authorization"), "Basic dXNlcjpzZWNyZXQ=");
    }
    for (const HttpRequest& seen : target.requests()) {
        EXPECT_EQ(seen.header("authorization"), "");
        EXPECT_EQ(seen.header("referer"), "");
    }
    EXPECT_EQ(sent("/back", kNamed, CRYPTO_AUTH_ALL).lastError, ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(sent("/open", kNamed, CRYPTO_AUTH_ALL).status, 200u);
    EXPECT_EQ(server.requests().back().header("authorization"), "") << "no challenge";
    EXPECT_EQ(sent("/end", kNamed, CRYPTO_AUTH_DIGEST).status, 401u);
    EXPECT_EQ(server.requests().back().header("authorization"), "") << "Basic is not permitted";
    const std::size_t reached = server.requests().size();
    EXPECT_EQ(sent("/open", 0, CRYPTO_AUTH_ALL).lastError, ERROR_NETWORK_ACCESS_DENIED) << "from a certificate";
    EXPECT_EQ(server.requests().size(), reached);
}

TEST(Check, LimitsTheTimeOfAllExchangesOfItsThread) {
    const SettingsFile settings("[crypto]\ncheck_timeout_ms = 300\n");
    HttpServer silent([](const HttpRequest&) { return HttpReply{.delayMs = 2000}; });
    {
        Check outer;
        EXPECT_EQ(post(silent.url(), bytesOf("x")).lastError, ERROR_INTERNET_TIMEOUT);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // libcurl may end a little early
        Check inner;
        EXPECT_EQ(crypto_check_time_left(), 0u) << "an inner check has no time of its own";
        EXPECT_EQ(post(silent.url(), bytesOf("x")).lastError, ERROR_INTERNET_TIMEOUT);
        tallow::platform::FetchAllowance allowance(8, 5000);
        EXPECT_FALSE(tallow::platform::fetchObject(silent.url(), 100, allowance));
        EXPECT_EQ(inner.cSkippedDownloads, 1u);
        std::thread([] { EXPECT_EQ(crypto_check_time_left(), 0xFFFFFFFF); }).join();
        crypto_end_check(&outer);  // ends the inner one too
        EXPECT_EQ(crypto_check_time_left(), 0xFFFFFFFF);
    }
    EXPECT_EQ(silent.requests().size(), 1u);
}

// ---- What the check is told -----------------------------------------------------------------------------------------

struct Told {
    DWORD purpose = 0, error = 0, httpStatus = 0;
    bool isAtProxy = false;
    std::string url, reason;

    static void take(void* told, const CRYPTO_NOTE* note) {
        *static_cast<Told*>(told) = {note->dwPurpose,         note->dwError, note->dwHttpStatus,
                                     note->fAtProxy != FALSE, note->szUrl,   note->szReason};
    }
};

// A server certificate for 127.0.0.1.
Identity serverCertificate(const Identity& issuer, long notAfterSeconds = 24L * 3600) {
    return issue(issuer, {.notAfterSeconds = notAfterSeconds,
                          .extensions = {{"2.5.29.17", tlv::sequence({tlv::contextPrimitive(7, {127, 0, 0, 1})})}}});
}

TEST(DownloadNote, SaysWhatFailedWhereAndAtWhichLimit) {
    const Identity root = rootCa("tls root");
    const Identity expired = serverCertificate(root, -60);
    const Identity stranger = serverCertificate(rootCa("other root"));
    const TempDir folder;
    const SettingsFile settings("[crypto]\nexchange_timeout_ms = 700\nmax_response_bytes = 1000\nsystem_bundle = \"" +
                                folder.write("bundle.pem", root.certificatePem()) + "\"\n");
    const auto answer = [](const HttpRequest& request) {
        return request.target == "/404"     ? HttpReply{.status = 404}
               : request.target == "/long"  ? HttpReply{.padBodyTo = 5000}
               : request.target == "/parts" ? HttpReply{.framing = BodyFraming::kChunked, .padBodyTo = 5000}
               : request.target == "/slow"  ? HttpReply{.delayMs = 1500}
               : request.target == "/loop"  ? redirectTo("/loop")
               : request.target == "/login" ? redirectTo("http://user:secret@127.0.0.1/")
                                            : HttpReply{.body = bytesOf("answer")};
    };
    HttpServer server(answer);
    HttpServer withExpired(answer, &expired);
    HttpServer withStranger(answer, &stranger);
    HttpServer proxy([](const HttpRequest& request) {
        return HttpReply{.status = request.method == "CONNECT" ? 403 : 407,
                         .headers = {{"Proxy-Authenticate", "Basic realm=\"p\""}}};
    });
    HttpServer slowLogin([](const HttpRequest& request) {
        return HttpReply{.status = 407,
                         .headers = {{"Proxy-Authenticate", "Basic realm=\"p\""}},
                         .delayMs = request.header("Proxy-Authorization").empty() ? 0 : 1500};
    });
    const std::string dead = "127.0.0.1:" + std::to_string(closedPort());
    struct Row {
        std::string url, proxy;
        DWORD error, httpStatus;
        bool isAtProxy;
        std::string words;
    };
    for (const Row& row : {
             Row{server.url(), "", 0, 200, false, ""},
             Row{server.url("/404"), "", ERROR_FILE_NOT_FOUND, 404, false, "HTTP status 404 (Not Found)"},
             Row{server.url("/long"), "", ERROR_HTTP_INVALID_SERVER_RESPONSE, 0, false,
                 "5000 octets, and at most 1000 are read (setting max_response_bytes)"},
             Row{server.url("/parts"), "", ERROR_HTTP_INVALID_SERVER_RESPONSE, 0, false, "more than 1000 octets"},
             Row{server.url("/slow"), "", ERROR_INTERNET_TIMEOUT, 0, false, "0.7 s (setting exchange_timeout_ms)"},
             Row{server.url("/loop"), "", ERROR_HTTP_REDIRECT_FAILED, 0, false, "more than 3 redirects"},
             Row{server.url("/login"), "", ERROR_HTTP_REDIRECT_FAILED, 0, false, "http://***@127.0.0.1/ contains"},
             Row{withExpired.url(), "", ERROR_INTERNET_SECURE_FAILURE, 0, false, "certificate has expired"},
             Row{withStranger.url(), "", ERROR_INTERNET_SECURE_FAILURE, 0, false, "certificate"},
             Row{"http://user:secret@" + dead + "/", "", ERROR_INTERNET_CANNOT_CONNECT, 0, false,
                 "no connection to " + dead + ": Connection refused"},
             Row{"http://no-such-host.invalid/", "", ERROR_INTERNET_NAME_NOT_RESOLVED, 0, false, "no-such-host"},
             Row{"ftp://127.0.0.1/", "", ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0, false, "no http or https address"},
             Row{server.url(), "http://user:secret@" + dead, ERROR_INTERNET_CANNOT_CONNECT, 0, true,
                 "http://***@" + dead + ": Connection refused"},
             Row{server.url(), "http://no-such-host.invalid:1", ERROR_INTERNET_NAME_NOT_RESOLVED, 0, true,
                 "the name is not known"},
             Row{server.url(), proxy.url(""), ERROR_INTERNET_LOGIN_FAILURE, 407, true,
                 "HTTP status 407 (Proxy Authentication Required)"},
             Row{withExpired.url(), proxy.url(""), ERROR_INTERNET_CONNECTION_ABORTED, 403, true,
                 "it refused to connect to 127.0.0.1:"},
             Row{withExpired.url(), "http://user:secret@" + slowLogin.url("").substr(7), ERROR_INTERNET_TIMEOUT, 0,
                 true, "0.7 s (setting exchange_timeout_ms)"},
         }) {
        SCOPED_TRACE(row.url + ' ' + row.proxy + ' ' + row.words);
        Told told;
        Check check(CRYPTO_CHECK_ADDRESS_NAMED, row.proxy);
        check.pvOnNote = &told;
        check.pfnOnNote = &Told::take;
        static_cast<void>(post(row.url, bytesOf("x"), row.proxy));
        EXPECT_EQ(told.purpose, static_cast<DWORD>(CRYPTO_NOTE_FOR_RESPONSE));
        EXPECT_EQ(told.error, row.error);
        EXPECT_EQ(told.httpStatus, row.httpStatus);
        EXPECT_EQ(told.isAtProxy, row.isAtProxy);
        EXPECT_THAT(told.reason, testing::HasSubstr(row.words));
        EXPECT_THAT(told.url + told.reason, testing::Not(testing::HasSubstr("secret")));
    }
}

// The proxy is not the cause, though the connection to it would be the first that needs them.
TEST(DownloadNote, SaysWhyTheRootsForTlsCannotBeRead) {
    const TempDir folder;
    const Identity identity = serverCertificate(rootCa("tls root"));
    HttpServer server([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; }, &identity);
    const std::pair<std::string, const char*> rows[] = {
        {folder.file("absent.pem"), "cannot be read: No such file or directory"},
        {folder.write("none.pem", "no certificate"), "cannot be read: the file contains no certificate"},
        {folder.path(), "cannot be read: Is a directory"}};
    for (const auto& [bundle, words] : rows) {
        for (const std::string& proxy : {std::string(), server.url("")}) {
            SCOPED_TRACE(bundle + ' ' + proxy);
            const SettingsFile settings("[crypto]\nsystem_bundle = \"" + bundle + "\"\n");
            Told told;
            Check check(CRYPTO_CHECK_ADDRESS_NAMED, proxy);
            check.pvOnNote = &told;
            check.pfnOnNote = &Told::take;
            static_cast<void>(post(server.url(), bytesOf("x"), proxy));
            EXPECT_EQ(told.error, ERROR_INTERNET_SECURE_FAILURE);
            EXPECT_FALSE(told.isAtProxy);
            EXPECT_THAT(told.reason, testing::HasSubstr(bundle + " (setting system_bundle) " + words));
        }
    }
}

TEST(DownloadNote, IsAlsoToldOfDownloads) {
    HttpServer server([](const HttpRequest&) { return HttpReply{.body = Bytes(2000), .delayMs = 50}; });
    struct Row {
        DWORD flags;
        std::string url;
        long maxFetches, timeoutMs;
        DWORD error;
        const char* words;
    };
    for (const Row& row :
         {Row{0, server.url(), 8, 5000, ERROR_HTTP_INVALID_SERVER_RESPONSE, "(setting max_crl_bytes)"},
          Row{0, server.url(), 8, 10, ERROR_INTERNET_TIMEOUT, "0.01 s (setting chain_fetch_timeout_ms)"},
          Row{0, server.url(), 0, 5000, ERROR_INTERNET_OPERATION_CANCELLED, "max_chain_fetches"},
          Row{CRYPTO_CHECK_NO_DOWNLOADS, server.url(), 8, 5000, ERROR_INTERNET_OPERATION_CANCELLED,
              "downloads nothing"},
          Row{0, "http://169.254.169.254/", 8, 5000, ERROR_NETWORK_ACCESS_DENIED, "169.254.169.254 is a link-local"}}) {
        SCOPED_TRACE(row.words);
        Told told;
        Check check(row.flags);
        check.pvOnNote = &told;
        check.pfnOnNote = &Told::take;
        tallow::platform::FetchAllowance allowance(row.maxFetches, row.timeoutMs);
        EXPECT_FALSE(tallow::platform::fetchObject(row.url, 1000, allowance, CRYPTO_NOTE_FOR_CRL));
        EXPECT_EQ(told.purpose, static_cast<DWORD>(CRYPTO_NOTE_FOR_CRL));
        EXPECT_EQ(told.error, row.error);
        EXPECT_EQ(told.url, row.url);
        EXPECT_THAT(told.reason, testing::HasSubstr(row.words));
    }
}

TEST(FetchObject, UsesTheProxyOfTheCheckOrOfPolicy) {
    HttpServer proxy([](const HttpRequest&) { return HttpReply{.body = bytesOf("through")}; });
    HttpServer server([](const HttpRequest& request) {
        return HttpReply{.status = std::stoi(request.target.substr(1)), .body = bytesOf("direct")};
    });
    const auto fetched = [](const std::string& url) {
        tallow::platform::FetchAllowance allowance(1, 5000);
        return tallow::platform::fetchObject(url, 100, allowance).value_or(bytesOf("nothing"));
    };
    for (const char* status : {"/203", "/206", "/404", "/500"}) {
        EXPECT_EQ(fetched(server.url(status)), bytesOf("nothing")) << "a body with another status is no object";
    }
    struct Row {
        const char* what;
        std::string policy;
        const char* expected;
    };
    const std::string ours = "DefaultProxy = \"" + proxy.url("") + "\"\n";
    const Row rows[] = {
        {"no proxy", "", "direct"},
        {"the administrator's", ours, "through"},
        {"permitted", ours + "AllowedProxies = [\"http://p/\", \"" + proxy.url("") + "\"]\n", "through"},
        {"another one is prescribed", ours + "AllowedProxies = [\"http://p/\"]\n", "nothing"},
        {"going without is not permitted", "AllowedProxies = [\"http://p/\"]\n", "nothing"},
        {"going without is permitted", "AllowedProxies = [\"\"]\n", "direct"},
        {"its way of authenticating is denied", ours + "ProxyAuthDenyAnonym = true\n", "nothing"},
        {"that of another kind of proxy is", ours + "ProxyAuthSSLDenyAnonym = true\n", "through"},
        {"settings that cannot be used", ours + "AllowedProxies = 7\n", "nothing"},
    };
    for (const Row& row : rows) {
        const SettingsFile settings("[config.cades.ocsppolicy]\n" + row.policy);
        EXPECT_EQ(fetched(server.url("/200")), bytesOf(row.expected)) << row.what;
    }
    {
        const Check check(0, proxy.url(""));
        EXPECT_EQ(fetched(server.url("/200")), bytesOf("through"));
    }
    const Check check(CRYPTO_CHECK_NO_DOWNLOADS);
    EXPECT_EQ(fetched(server.url("/200")), bytesOf("nothing"));
}

TEST(SendPkiRequest, NoFailedAllocationBypassesTheProxy) {
    HttpServer proxy([](const HttpRequest&) { return HttpReply{.body = bytesOf("through")}; });
    HttpServer server([](const HttpRequest&) { return HttpReply{.body = bytesOf("direct")}; });
    int failures = 0;
    for (long at = 0;; ++at) {
        LibcurlOfTheTest::failAt = at;
        const PostResult result = post(server.url(), bytesOf("request"), proxy.url(""));
        const bool wasReached = LibcurlOfTheTest::failAt < 0;
        LibcurlOfTheTest::failAt = -1;
        EXPECT_TRUE(result.status == 0 || result.body == bytesOf("through")) << at;
        failures += result.status == 0 ? 1 : 0;
        if (!wasReached) {
            break;
        }
    }
    EXPECT_GT(failures, 20);
    EXPECT_EQ(server.requests().size(), 0u);
    for (const HttpRequest& seen : proxy.requests()) {
        EXPECT_EQ(seen.header("content-type"), "application/ocsp-request") << "no header was lost";
        EXPECT_EQ(seen.body, bytesOf("request"));
    }
}

TEST(SendPkiRequest, IgnoresTheEnvironment) {
    const TempDir home;
    home.write(".netrc", "default login somebody password secret\n");
    std::filesystem::permissions(home.file(".netrc"), std::filesystem::perms::owner_read);
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort());
    HttpServer server([](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; });
    HttpServer proxy([](const HttpRequest&) { return HttpReply{.body = bytesOf("through")}; });
    const Environment hostile{{"http_proxy", nowhere},
                              {"ALL_PROXY", nowhere},
                              {"all_proxy", nowhere},
                              {"HOME", home.file("")},
                              {"NETRC", home.file(".netrc")}};
    EXPECT_EQ(post(server.url(), bytesOf("request")).body, bytesOf("answer"));
    EXPECT_EQ(server.requests().at(0).header("authorization"), "");
    const Environment around{{"no_proxy", "*"}, {"NO_PROXY", "*"}};
    EXPECT_EQ(post(server.url(), bytesOf("request"), proxy.url("")).body, bytesOf("through"));
}

TEST(SendPkiRequest, EndsAtItsDeadlineDuringASlowResponse) {
    const SettingsFile settings("[crypto]\nexchange_timeout_ms = 300\n");
    const std::string header = "HTTP/1.1 200 OK\r\n";
    const HttpReply drips[] = {{.padBodyTo = 60000, .pauseEachKilobyteMs = 100},
                               {.pauseEachKilobyteMs = 100, .rawReply = bytesOf(header + std::string(60000, 'x'))}};
    for (const HttpReply& drip : drips) {
        HttpServer server([&](const HttpRequest&) { return drip; });
        EXPECT_EQ(post(server.url(), bytesOf("request")).lastError, ERROR_INTERNET_TIMEOUT);
    }
    // The hops of a redirect share the time.
    HttpServer slow([&slow](const HttpRequest&) {
        HttpReply reply = redirectTo(slow.url());
        reply.delayMs = 200;
        return reply;
    });
    EXPECT_EQ(post(slow.url(), bytesOf("request")).lastError, ERROR_INTERNET_TIMEOUT);
}

TEST(SendPkiRequest, VerifiesTheTlsServer) {
    const Identity root = rootCa("tls root");
    const auto certificateFor = [&](const Identity& issuer, Bytes address) {
        return issue(issuer, {.extensions = {{"2.5.29.17", tlv::sequence({tlv::contextPrimitive(7, address)})}}});
    };
    const TempDir folder;
    const std::string bundle = folder.write("bundle.pem", root.certificatePem());
    const SettingsFile settings("[crypto]\nsystem_bundle = \"" + bundle + "\"\n");
    const auto answer = [](const HttpRequest&) { return HttpReply{.body = bytesOf("answer")}; };
    const Identity good = certificateFor(root, {127, 0, 0, 1});
    HttpServer plain(answer);
    HttpServer right(answer, &good);
    EXPECT_EQ(post(right.url(), bytesOf("request")).body, bytesOf("answer"));

    const Identity otherName = certificateFor(root, {127, 0, 0, 2});
    const Identity otherRoot = certificateFor(rootCa("tls root"), {127, 0, 0, 1});
    for (const Identity& identity : {otherName, otherRoot}) {
        HttpServer wrong(answer, &identity);
        EXPECT_EQ(post(wrong.url(), bytesOf("request")).lastError, ERROR_INTERNET_SECURE_FAILURE);
        EXPECT_EQ(wrong.requests().size(), 0u);
        const Environment trusting{{"SSL_CERT_FILE", folder.write("other.pem", otherRoot.certificatePem())},
                                   {"CURL_CA_BUNDLE", folder.file("other.pem")}};
        EXPECT_EQ(post(wrong.url(), bytesOf("request")).status, 0u);
    }

    HttpServer down([&](const HttpRequest&) { return redirectTo(plain.url(), 307); }, &good);
    EXPECT_EQ(post(down.url(), bytesOf("request")).lastError, ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(plain.requests().size(), 0u);
    HttpServer up([&](const HttpRequest&) { return redirectTo(right.url(), 307); });
    EXPECT_EQ(post(up.url(), bytesOf("request")).body, bytesOf("answer"));

    {  // the time is over while OpenSSL reads
        const SettingsFile brief("[crypto]\nexchange_timeout_ms = 300\nsystem_bundle = \"" + bundle + "\"\n");
        const HttpReply drip{.padBodyTo = 1 << 20, .pauseEachKilobyteMs = 1};
        HttpServer dripping([&](const HttpRequest&) { return drip; }, &good);
        EXPECT_EQ(post(dripping.url(), bytesOf("request")).lastError, ERROR_INTERNET_TIMEOUT);
    }

    std::error_code missing;
    const auto sizeKeyLog = std::filesystem::file_size(libcurl.keyLog(), missing);
    EXPECT_TRUE(missing || sizeKeyLog == 0) << "no key of the connections above may be written to SSLKEYLOGFILE";

    // A server that closes the connection during a large request must not end the process by a signal.
    HttpServer closing([](const HttpRequest&) { return HttpReply{}; }, &good);
    auto* const before = std::signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(post(closing.url(), Bytes(8 << 20, 1)).status, 0u);
    std::signal(SIGPIPE, before);
}

}  // namespace
}  // namespace testkit
