// Sending: whom the request asks, in which order, and what the caller sees in the end.
#include <functional>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "client/flat/response_handler.h"
#include "tests/client/support/client_test.h"
#include "tests/support/http_server.h"

namespace {

using namespace testkit;
using Stage = ocsp::Client::AttemptStage;

class Send : public ResponderTest {
protected:
    // A certificate that names one responder a path of `server`.
    Identity leafFor(const HttpServer& server, const std::vector<std::string>& paths) const {
        CertificateSpec spec;
        for (const std::string& path : paths) {
            spec.ocspUrls.push_back(server.url(path));
        }
        return issue(pki_.ca, spec);
    }

    ResponseSpec answerAbout(const Identity& leaf, EntryStatus entryStatus = EntryStatus::kGood) const {
        ResponseSpec spec(responder_, {EntrySpec(certIdOf(leaf, pki_.ca), entryStatus)});
        spec.certificates = {pki_.ca.certificate};
        return spec;
    }
    static HttpReply reply(const ResponseSpec& spec) { return {.body = buildResponse(spec)}; }

    // Serves replies_ by path.
    std::map<std::string, HttpReply> replies_;
    HttpServer server_{[this](const HttpRequest& request) { return replies_.at(request.target); }};
};

// A request without a nonce about a certificate of the CA; to `url` when one is given.
struct Asking : CRequest {
    explicit Asking(const Identity& subject, const std::string& url = "")
        : CRequest(contextOf(subject).get(), contextOf(Pki::shared().ca).get()) {
        put_UseNonce(false);
        if (!url.empty()) {
            put_OCSPAddress(wide(url).c_str());
        }
    }
    std::int32_t send() {
        return thrownStatus([this] { Send(true); });
    }
};

struct Handler : ocsp::Client::IResponseHandler {
    std::function<std::int32_t(int)> verdict = [](int) { return 0; };
    int calls = 0;
    std::int32_t OnResponse(const CResponse&) override { return verdict(++calls); }
};

TEST_F(Send, RanksFailuresByHowFarTheyGot) {
    struct Fault {
        const char* what;
        HttpReply reply;
        Stage stage;
    };
    ResponseSpec unsupported = answerAbout(pki_.good);
    unsupported.responseType = "1.2.3";
    const Fault error500{"HTTP 500", {.status = 500}, Stage::kHttpStatus};
    const Fault closed{"nothing", {.closeAtOnce = true}, Stage::kHttpStatus};
    const Fault rubbish{"rubbish", {.body = bytesOf("rubbish")}, Stage::kDecoding};
    const Fault otherType{"another type", reply(unsupported), Stage::kDecoding};
    const Fault tryLater{"a refusal", {.body = fromHex("30030A0103")}, Stage::kResponseStatus};
    struct Row {
        const Fault &first, &second;
        std::int32_t expected;
    };
    for (const Row& row :
         {Row{error500, rubbish, status::kAsn1Error}, Row{rubbish, error500, status::kAsn1Error},
          Row{tryLater, rubbish, status::kNotSuccessful}, Row{rubbish, otherType, status::kAsn1Error},
          Row{otherType, rubbish, status::kUnsupportedType}, Row{closed, closed, status::kHttpStatus}}) {
        SCOPED_TRACE(row.first.what + std::string(", then ") + row.second.what);
        const Identity leaf = leafFor(server_, {"/1", "/2"});
        replies_ = {{"/1", row.first.reply}, {"/2", row.second.reply}};
        Asking request(leaf);
        EXPECT_THAT(request.send(), IsStatus(row.expected));
        ASSERT_EQ(request.get_Attempts().size(), 2u);
        EXPECT_EQ(request.get_Attempts()[0].stage, row.first.stage);
        EXPECT_EQ(request.get_Attempts()[1].stage, row.second.stage);
        EXPECT_EQ(request.get_OCSPAddress(), wide(server_.url("/2"))) << "the last one asked";
    }
}

TEST_F(Send, AsksTheNextResponderUntilAnAnswerPasses) {
    const Identity leaf = leafFor(server_, {"/down", "/wrong", "/good", "/never"});
    Asking request(leaf);
    replies_ = {
        {"/down", {.status = 503}}, {"/wrong", reply(answerAbout(pki_.good))}, {"/good", reply(answerAbout(leaf))}};
    const CResponse& response = request.Send(true);
    EXPECT_EQ(response.get_SRStatus(0), ocsp::CCertStatus::kGood);
    EXPECT_EQ(server_.requests().size(), 3u);
    EXPECT_EQ(bytes(request.get_Response()), replies_.at("/good").body);

    ResponseSpec critical = answerAbout(leaf);
    critical.extensions = {{"1.2.3", true, fromHex("0500")}};
    replies_["/down"] = reply(critical);
    EXPECT_THAT(request.send(), IsStatus(0));
    EXPECT_THAT(request.get_Attempts()[0].status, IsStatus(status::kCertCritical));

    // Not finding the signer of an answer is a failure of the check, not a verdict: it ends the search.
    ResponseSpec forged = answerAbout(leaf);
    forged.corruptSignature = true;
    replies_["/wrong"] = reply(forged);
    EXPECT_THAT(request.send(), IsStatus(status::kCryptNotFound));
}

TEST_F(Send, ARevokedCertificateEndsTheSearch) {
    const Identity leaf = leafFor(server_, {"/1", "/2"});
    Asking request(leaf);
    replies_ = {{"/1", reply(answerAbout(leaf, EntryStatus::kRevoked))}, {"/2", reply(answerAbout(leaf))}};
    EXPECT_THAT(request.send(), IsStatus(status::kCertificateRevoked));
    EXPECT_EQ(server_.requests().size(), 1u);

    Handler handler;
    handler.verdict = [](int) { return status::kHandlerRevoked; };
    request.put_ResponseHandler(&handler);
    EXPECT_THAT(thrownStatus([&] { request.Send(false); }), IsStatus(status::kHandlerRevoked));
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(Send, HandlersRefuseAndTheDeepestAnswerStays) {
    const Identity leaf = leafFor(server_, {"/1", "/2"});
    replies_ = {{"/1", reply(answerAbout(leaf))}, {"/2", {.status = 500}}};
    Asking request(leaf);
    Handler handler;
    handler.verdict = [](int) { return 7; };
    request.put_ResponseHandler(&handler);
    // The last responder failed and the first answer was refused: it is the best there is, and comes back as it is.
    EXPECT_EQ(request.Send(false).get_SRNumber(), 1u);
    replies_["/2"] = reply(answerAbout(leaf));
    EXPECT_THAT(thrownStatus([&] { request.Send(false); }), IsStatus(7)) << "the last refusal, unconverted";
    handler.verdict = [](int) -> std::int32_t { throw 5; };
    EXPECT_THROW(request.Send(true), int);
    ASSERT_EQ(request.get_Attempts().size(), 1u);
    EXPECT_THAT(request.get_Attempts()[0].status, IsStatus(status::kFail));
    EXPECT_FALSE(request.get_Proven());
    handler.verdict = [](int) { return 7; };
    request.put_OCSPAddress(wide(server_.url("/1")).c_str());
    EXPECT_EQ(static_cast<unsigned>(thrownStatus([&] { request.Send(false); })), 0x80070007u)
        << "one attempt: converted";
}

TEST_F(Send, ReturnsARefusedAnswerOnlyWithItsRefusalOnRecord) {
    // The usual certificate: its responder first, then where its issuer's certificate is. No responder is left after
    // the refused answer, and the last address is no responder's, so the answer comes back.
    const Identity leaf = issue(pki_.ca, {.ocspUrls = {server_.url("/1")}, .caIssuersUrls = {"http://127.0.0.1:1/"}});
    ResponseSpec unauthorised = answerAbout(leaf);
    unauthorised.signer = pki_.good;
    replies_ = {{"/1", reply(unauthorised)}};
    Asking request(leaf);
    const CResponse& refused = request.Send(true);
    EXPECT_THAT(request.get_Attempts().back().status, IsStatus(status::kWrongUsage));
    EXPECT_FALSE(request.get_Proven());
    EXPECT_THAT(thrownStatus([&] { return refused.VerifySR(0, nullptr, nullptr); }), IsStatus(status::kNotSuccessful));
    EXPECT_THAT(refused.VerifyCertificate(nullptr, true, nullptr, 0), IsStatus(status::kWrongUsage));

    replies_ = {{"/1", reply(answerAbout(leaf))}};
    EXPECT_THAT(request.Send(true).VerifySR(0, nullptr, nullptr), IsStatus(0));
    EXPECT_EQ(request.get_Attempts().back().status, 0);
    EXPECT_TRUE(request.get_Proven());
    request.Send(false);
    EXPECT_FALSE(request.get_Proven());
    request.Send(true);
    import(request, exported(request));
    EXPECT_FALSE(request.get_Proven()) << "about the message before";
}

TEST_F(Send, AsksTheCertificatesThenTheIssuersThenThePolicysResponder) {
    settings("DefaultOCSPURL = \"" + server_.url("/policy") + "\"\n");
    const Identity leaf = leafFor(server_, {"/own"});
    // A store further on has the issuer again, and a certificate of other addresses beside it.
    folder_.write("machine/ROOT/ca.pem", pki_.ca.certificatePem());
    folder_.write("machine/ROOT/ca.toml", "ocsp = [\"" + server_.url("/a") + "\", \"" + server_.url("/b") + "\"]\n");
    folder_.write("machine/Trust/ca.pem", pki_.ca.certificatePem());  // the issuer, and nothing beside it
    folder_.write("machine/CA/ca.pem", pki_.ca.certificatePem());
    folder_.write("machine/CA/ca.toml", "ocsp = [\"" + server_.url("/c") + "\"]\n");
    folder_.write("machine/CA/sibling.pem", pki_.sibling.certificatePem());
    folder_.write("machine/CA/sibling.toml", "ocsp = [\"" + server_.url("/sibling") + "\"]\n");
    const std::vector<std::string> paths = {"/own", "/a", "/b", "/c", "/policy"};
    for (const std::string& path : paths) {
        replies_[path] = {.status = 500};
    }
    Asking request(leaf);
    EXPECT_THAT(request.send(), IsStatus(status::kHttpStatus));
    std::vector<std::string> asked;
    for (const HttpRequest& received : server_.requests()) {
        asked.push_back(received.target);
    }
    EXPECT_EQ(asked, paths);
}

TEST_F(Send, TracesItsSteps) {
    const Identity leaf = leafFor(server_, {"/down", "/good"});
    replies_ = {{"/down", {.status = 503}}, {"/good", reply(answerAbout(leaf))}};
    Asking request(leaf);
    ASSERT_EQ(support_trace_open(8, folder_.file("trace").c_str()), 0);
    request.Send(true);
    support_trace_open(0, nullptr);
    const Bytes text = readFile(folder_.file("trace"));
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string traced;
    for (std::string line; std::getline(lines, line);) {
        // Time, process, module, label with its line number, text. Where policies are read is not the subject here.
        std::istringstream words(line);
        std::string ignored;
        std::string label;
        std::string said;
        std::getline(words >> ignored >> ignored >> ignored >> label, said);
        label.resize(label.find(':'));
        if (label != "Load") {
            traced += label + ":" + said + "\n";
        }
    }
    std::string expected;
    for (const unsigned char c : readFile("data/client/send_trace.txt")) {
        expected += c == '~' ? server_.url("") : std::string(1, static_cast<char>(c));
    }
    EXPECT_EQ(traced, expected);
}

TEST_F(Send, ReportsThatNoResponderIsKnown) {
    Asking bare(pki_.good);
    EXPECT_THAT(bare.send(), IsStatus(status::kNoResponder));
    Asking issuerOnly(issue(pki_.ca, {.caIssuersUrls = {"http://127.0.0.1:1/"}}));
    EXPECT_THAT(issuerOnly.send(), IsStatus(status::kNoResponder));
    // Two entries, or an entry without its certificate, go to the policy's address or nowhere.
    const Identity leaf = leafFor(server_, {"/1"});
    Asking two(leaf);
    two.AddSingleRequest();
    ask(two, leaf, pki_.ca, 1);
    EXPECT_THAT(two.send(), IsStatus(status::kNoResponder));
    CRequest byId;
    byId.put_SRCertID(two.get_SRCertID(0), 0);
    EXPECT_THAT(thrownStatus([&] { byId.Send(true); }), IsStatus(status::kNoResponder));
    EXPECT_EQ(server_.requests().size(), 0u);
    settings("DefaultOCSPURL = \"" + server_.url("/policy") + "\"\n");
    replies_ = {{"/policy", reply(answerAbout(pki_.good))}};
    Asking byPolicy(pki_.good);
    EXPECT_THAT(byPolicy.send(), IsStatus(0)) << "the policy's address is the last candidate";
}

TEST_F(Send, ChecksFreshnessAgainstTheClock) {
    struct Row {
        const char* what;
        long producedAt, thisUpdate, nextUpdate;
        const char* policy;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"fresh", 0, -60, 3600, "", 0},
        {"produced four minutes ago", -240, -300, 3600, "", status::kNotCurrent},
        {"produced in four minutes", 240, -60, 3600, "", status::kNotCurrent},
        {"window off", -240, -300, 3600, "ResponseAccuracy = 0\n", 0},
        {"thisUpdate eight days ago", 0, -8L * 86400, 3600, "", status::kThisUpdateTooOld},
        {"eight days allowed", 0, -8L * 86400, 3600, "ThisUpdateAccuracyUnits = 9\n", 0},
        {"nextUpdate has passed", 0, -600, -60, "", status::kNotCurrent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        settings(row.policy);
        ResponseSpec spec = answerAbout(pki_.good);
        spec.producedAt = generalizedTimeText(row.producedAt);
        spec.entries[0].thisUpdate = generalizedTimeText(row.thisUpdate);
        spec.entries[0].nextUpdate = generalizedTimeText(row.nextUpdate);
        replies_ = {{"/", reply(spec)}};
        Asking request(pki_.good, server_.url("/"));
        EXPECT_THAT(request.send(), IsStatus(row.expected));
    }
}

TEST_F(Send, ComparesStoredResponsesWithTheClockOnlyAfterAFailedImport) {
    ResponseSpec overdue = answerAbout(pki_.good);
    overdue.entries[0].nextUpdate = generalizedTimeText(-30);
    Asking request(pki_.good, server_.url("/"));
    for (const auto& [body, expected] : {std::pair{bytesOf("rubbish"), status::kNotCurrent},
                                         std::pair{buildResponse(answerAbout(pki_.good)), std::int32_t{0}}}) {
        replies_ = {{"/", {.body = body}}};
        EXPECT_THAT(request.send(), IsStatus(expected == 0 ? 0 : status::kAsn1Error));
        CResponse stored;
        import(stored, buildResponse(overdue), &request);
        bool authorised = true;
        EXPECT_THAT(stored.VerifySR(0, nullptr, &authorised), IsStatus(expected));
    }
}

TEST_F(Send, ChecksPolicyBeforeAnythingIsSent) {
    for (const auto& [policy, expected] : {std::pair{"RequireNonce = true\n", status::kOptionAgainstPolicy},
                                           {"RequireAcceptResp = true\n", status::kOptionAgainstPolicy},
                                           {"AllowedOCSPs = []\n", status::kAddressRefused},
                                           {"AllowedProxies = [\"http://p/\"]\n", status::kAddressRefused},
                                           {"AuthDenyAnonym = true\n", status::kResponderAuthRefused},
                                           {"DisableUnsignedRequests = true\n", status::kUnsignedRefused},
                                           {"DisableSignedRequests = true\n", status::kSignedRefused}}) {
        settings(policy);
        Asking request(pki_.good, server_.url("/"));
        if (expected == status::kSignedRefused) {
            request.Sign(withKey(pki_.good).get(), CRequest::CertsNone, nullptr);
        }
        EXPECT_THAT(request.send(), IsStatus(expected));
    }
    EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(Send, ChecksTheEntryOfEachAskedCertificate) {
    const EntrySpec good(certIdOf(pki_.good, pki_.ca));
    const EntrySpec revoked(certIdOf(pki_.revoked, pki_.ca), EntryStatus::kRevoked);
    const EntrySpec unknown(certIdOf(pki_.unknown, pki_.ca), EntryStatus::kUnknown);
    struct Row {
        std::vector<const Identity*> asked;
        std::vector<EntrySpec> entries;
        std::int32_t expected;
    };
    for (const Row& row : {Row{{&pki_.good, &pki_.revoked}, {good, revoked}, status::kCertificateRevoked},
                           Row{{&pki_.good, &pki_.revoked}, {revoked, good}, status::kCertificateRevoked},
                           Row{{&pki_.revoked}, {good, revoked}, status::kCertificateRevoked},
                           Row{{&pki_.good}, {revoked, good}, 0}, Row{{&pki_.good}, {revoked}, status::kNotAnswered},
                           Row{{&pki_.unknown}, {unknown}, status::kCertificateUnknown}}) {
        ResponseSpec spec = answerAbout(pki_.good);
        spec.entries = row.entries;
        replies_ = {{"/", reply(spec)}};
        Asking request(*row.asked[0], server_.url("/"));
        if (row.asked.size() == 2) {
            request.AddSingleRequest();
            ask(request, *row.asked[1], pki_.ca, 1);
        }
        EXPECT_THAT(request.send(), IsStatus(row.expected));
        EXPECT_EQ(request.get_Proven(), row.expected == 0);
        EXPECT_FALSE(CRequest(request).get_Proven());
        EXPECT_EQ(request.Send(false).get_SRNumber(), row.entries.size()) << "not verified, so returned as received";
    }
}

// ---- Limits, redirects, logins --------------------------------------------------------------------------------------

TEST_F(Send, ChecksEveryRedirectAgainstPolicy) {
    const std::string old = server_.url("/old");
    const std::string target = server_.url("/new");
    replies_ = {{"/old", redirectTo(target, 307)}, {"/new", reply(answerAbout(pki_.good))}};
    std::size_t reached = 0;
    for (const auto& [policy, isPermitted] : {std::pair{"AllowedOCSPs = [\"" + old + "\", \"" + target + "\"]\n", true},
                                              {"AllowedOCSPs = [\"" + old + "\"]\n", false},
                                              {"DeniedOCSPs = [\"HTTP" + target.substr(4) + "#x\"]\n", false},
                                              {"DeniedOCSPs = [\"" + server_.url("/New") + "\"]\n", true}}) {
        SCOPED_TRACE(policy);
        settings(policy);
        Asking request(pki_.good, old);
        EXPECT_THAT(request.send(), IsStatus(isPermitted ? 0 : status::kHttpStatus));
        const auto& attempts = request.get_Attempts();
        ASSERT_EQ(attempts.size(), 2u);
        EXPECT_EQ(attempts[0].kind, CRequest::kRedirected);
        EXPECT_EQ(attempts[0].address, wide(old));
        EXPECT_EQ(attempts[0].httpStatus, 307u);
        EXPECT_THAT(attempts[0].status, IsStatus(status::kHttpStatus));
        EXPECT_EQ(attempts[1].kind, CRequest::kAsked);
        EXPECT_EQ(attempts[1].address, wide(target));
        EXPECT_THAT(attempts[1].status, IsStatus(isPermitted ? 0 : status::kAddressRefused));
        EXPECT_EQ(attempts[1].stage, isPermitted ? Stage::kVerification : Stage::kAddressPolicy);
        EXPECT_EQ(server_.requests().size(), reached += isPermitted ? 2 : 1);
    }
}

TEST_F(Send, EndsAtTheLimitsOfOneCheckAndListsSkippedResponders) {
    const auto kindsOf = [](const CRequest& request) {
        std::string kinds;
        for (const auto& attempt : request.get_Attempts()) {
            kinds += attempt.kind == CRequest::kSkipped && attempt.status == status::kNotAsked ? 's' : 'a';
        }
        return kinds;
    };
    // Of its own addresses the certificate gets as many as the setting says, and the administrator's counts besides.
    settings("DefaultOCSPURL = \"" + server_.url("/policy") + "\"\n", "max_responders = 2\n");
    for (const char* path : {"/1", "/2", "/3", "/4", "/policy"}) {
        replies_[path] = {.status = 500};
    }
    Asking many(leafFor(server_, {"/1", "/2", "/3", "/4"}));
    EXPECT_THAT(many.send(), IsStatus(status::kHttpStatus));
    EXPECT_EQ(kindsOf(many), "aassa");
    EXPECT_EQ(many.get_Attempts()[3].address, wide(server_.url("/4")));
    EXPECT_EQ(server_.requests().size(), 3u);

    settings("", "check_timeout_ms = 400\n");
    for (auto& [path, silent] : replies_) {
        silent.delayMs = 1500;
    }
    Asking slow(leafFor(server_, {"/1", "/2", "/3"}));
    EXPECT_THAT(slow.send(), IsStatus(status::kHttpStatus));
    EXPECT_EQ(kindsOf(slow), "ass");
    EXPECT_EQ(slow.get_Attempts()[0].lastError, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(crypto_check_time_left(), 0xFFFFFFFF) << "the check ended with the exception";
}

TEST_F(Send, VerifiesWithinTheTimeAndThroughTheProxyOfItsRequest) {
    responder_ = issue(pki_.ca, {.extendedKeyUsage = "OCSPSigning", .crlUrls = {"http://crl.invalid/ca.crl"}});
    HttpReply crl{.body = makeCrl(pki_.ca, {})};
    HttpServer proxy(
        [&](const HttpRequest& request) { return request.method == "POST" ? reply(answerAbout(pki_.good)) : crl; });
    auto numFetched = [&, before = std::size_t{0}]() mutable {
        return proxy.requests().size() - std::exchange(before, proxy.requests().size());
    };
    const std::string address = "DefaultProxy = \"" + proxy.url("") + "\"\n";
    Asking request(pki_.good, "http://ocsp.invalid/");
    request.put_ProxyAddress(wide(proxy.url("")).c_str());
    const CResponse& response = request.Send(true);
    EXPECT_EQ(numFetched(), 2u) << "answer and CRL";
    EXPECT_THAT(response.VerifyCertificate(nullptr, false, nullptr, 0), IsStatus(0));
    EXPECT_EQ(numFetched(), 1u) << "after Send too";

    const Bytes der = bytes(request.get_Response());
    CResponse imported;
    import(imported, der);
    EXPECT_THAT(imported.VerifyCertificate(nullptr, false, nullptr, 0), IsStatus(status::kNoRevocationCheck));
    EXPECT_EQ(numFetched(), 0u) << "no request, and no proxy by policy";
    settings(address);
    EXPECT_THAT(imported.VerifyCertificate(nullptr, false, nullptr, 0), IsStatus(0));
    EXPECT_EQ(numFetched(), 1u);
    settings(address + "AllowedProxies = [\"http://p/\"]\n");
    Asking refused(pki_.good, "http://ocsp.invalid/");
    import(imported, der, &refused);
    EXPECT_THAT(imported.VerifyCertificate(nullptr, false, nullptr, 0), IsStatus(status::kNoRevocationCheck));
    EXPECT_EQ(numFetched(), 0u) << "the request's proxy is not permitted";

    settings(address, "check_timeout_ms = 500\n");
    crl.delayMs = 2000;
    Asking late(pki_.good, "http://ocsp.invalid/");
    EXPECT_THAT(late.send(), IsStatus(status::kNoRevocationCheck));
}

TEST_F(Send, RejectsLoginsAndSpecialAddressesFromCertificates) {
    const std::string port = std::to_string(server_.port());
    replies_ = {{"/", {.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"r\""}}}}};
    const auto naming = [this](const std::string& address) { return issue(pki_.ca, {.ocspUrls = {address}}); };
    ASSERT_EQ(support_trace_open(8, folder_.file("trace").c_str()), 0);
    for (const char* start : {"http://user:secret@", "HTTP://us%65r:s/secret@", "http:user%3Asecret%40"}) {
        Asking request(naming(start + ("127.0.0.1:" + port) + "/"));
        EXPECT_LT(request.send(), 0);
        EXPECT_EQ(request.get_Attempts().at(0).address.find(L"secret"), std::wstring::npos) << start;
    }
    Asking request(naming("http://user:secret@127.0.0.1:" + port + "/"));
    EXPECT_THAT(request.send(), IsStatus(status::kAddressHasCredentials));
    EXPECT_EQ(request.get_Attempts()[0].address, wide("http://***@127.0.0.1:" + port + "/"));
    ASSERT_TRUE(request.put_OCSPAddressFromCertAIA(contextOf(naming("http://0.0.0.0:" + port + "/")).get(), 0));
    EXPECT_THAT(request.send(), IsStatus(status::kHttpStatus));
    EXPECT_EQ(request.get_Attempts().at(0).lastError, ERROR_NETWORK_ACCESS_DENIED);
    EXPECT_EQ(server_.requests().size(), 0u);

    // The caller may name both; policy says how a login may go.
    for (const auto& [policy, expected, login] :
         {std::tuple{"", status::kHttpStatus, "Basic dXNlcjpzZWNyZXQ="},
          {"AuthDenyBasic = true\n", status::kHttpStatus, ""},
          {"AuthDenyBasic = true\nAuthDenyDigest = true\nAuthDenyNTLM = true\n", status::kResponderAuthRefused, ""}}) {
        settings(policy);
        Asking named(pki_.good, "http://user:secret@0.0.0.0:" + port + "/");
        EXPECT_THAT(named.send(), IsStatus(expected));
        EXPECT_EQ(server_.requests().back().header("authorization"), login) << policy;
    }
    support_trace_open(0, nullptr);
    const Bytes trace = readFile(folder_.file("trace"));
    EXPECT_EQ(std::string(trace.begin(), trace.end()).find("secret"), std::string::npos);
}

TEST_F(Send, ReportsOnlyErrorsOfTheAttempt) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    Asking request(issue(pki_.ca, {.ocspUrls = {dead, "http://user:pw@127.0.0.1/"}}));
    EXPECT_THAT(request.send(), IsStatus(status::kHttpStatus));
    ASSERT_EQ(request.get_Attempts().size(), 2u);
    EXPECT_EQ(request.get_Attempts()[0].lastError, ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_THAT(request.get_Attempts()[1].status, IsStatus(status::kAddressHasCredentials));
    EXPECT_EQ(request.get_Attempts()[1].lastError, 0u) << "nothing was exchanged";
    Asking offline(pki_.good, server_.url("/"));
    offline.put_Flags(CRequest::kFlagCacheOnly);
    SetLastError(5);
    EXPECT_THAT(offline.send(), IsStatus(status::kHttpStatus));
    EXPECT_EQ(offline.get_Attempts().at(0).lastError, 0u) << "there is no cache, so nothing was exchanged";
}

}  // namespace
