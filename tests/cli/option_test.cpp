// The effect of each option on the request that is sent and on the response that is accepted.
#include "tests/cli/command.h"

namespace {

using namespace testkit;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using CheckOptions = CommandTest;

constexpr int kExitNoAnswer = 3;

// What openssl reads in a saved request or response.
std::string opensslText(const std::string& kind, const std::string& path) {
    const ProcessResult run = testkit::run({"openssl", "ocsp", "-noverify", kind, path, "-text"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
}

TEST_F(CheckOptions, TrustNamesTheRootsThatAreTrusted) {
    const std::string otherRoot = tallow.file("other.pem", rootCa("another root"));
    // The issuer is known in all of these; only the trust in its root differs.
    for (const Arguments& trust : {Arguments{}, {"--trust", otherRoot}, {"--certs", root}}) {
        expectOneLine(tallow.checkUntrusting(joined(trust, {"--url", responderUrl(), "--issuer", root, leaf})),
                      kExitNoAnswer, {"0x800B0109", "--trust"});
    }
    const std::string rootDer = tallow.file("root.der", certs().root.certificate);
    const ProcessResult run =
        tallow.checkUntrusting({"--trust", otherRoot, "--trust", rootDer, "--url", responderUrl(), leaf});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// The responder says "good" about any certificate of the root with this serial number.
TEST_F(CheckOptions, IssuerMustHaveSignedTheCertificate) {
    const Identity sameName = rootCa("command root");
    const CertificateSpec sha1{.hash = "SHA1"};
    struct Row {
        const char* name;
        Identity leaf;
        Identity issuer;
        const char* code;  // empty when it is the issuer
        const char* words;
    };
    for (const Row& row :
         {Row{"another name", certs().good, rootCa("another root"), "0x800B0107", "finding the issuer"},
          Row{"the same name, another key", certs().good, sameName, "0x800B0107",
              "another key; supply the one that signed (--issuer)"},
          Row{"another key, SHA-1", issue(sameName, sha1), certs().root, "0x800B0107", "another key"},
          Row{"unknown algorithm", withUnknownAlgorithm(certs().good), certs().root, "0x80090008",
              "cannot be verified"},
          Row{"SHA-1", issue(certs().root, sha1), certs().root, "", ""}}) {
        SCOPED_TRACE(row.name);
        const HttpServer server = serverOf(responseAbout(row.leaf, EntryStatus::kGood));
        const Arguments asking{"--no-nonce", "--url", server.url(), tallow.file("leaf.pem", row.leaf)};
        const bool isIssuer = *row.code == '\0';
        const ProcessResult run = tallow.check(joined(asking, {"--issuer", tallow.file("issuer.pem", row.issuer)}));
        EXPECT_EQ(run.exitStatus, isIssuer ? 0 : kExitNoAnswer) << run.out << run.err;
        EXPECT_EQ(numLines(run.err), isIssuer ? 0U : 1U);
        EXPECT_THAT(run.err, AllOf(HasSubstr(row.code), HasSubstr(row.words)));
        // An issuer that is found must have signed the certificate, too.
        const bool isFound = isIssuer || row.leaf.certificate == certs().good.certificate;
        EXPECT_EQ(tallow.check(asking).exitStatus, isFound ? 0 : kExitNoAnswer);
    }
    const std::string both = tallow.file("both.pem", sameName.certificatePem() + certs().root.certificatePem());
    EXPECT_EQ(
        tallow.check({"--issuer", both, "--url", responderUrl(), tallow.file("good.pem", certs().good)}).exitStatus, 0);
    expectOneLine(tallow.checkUntrusting({"--url", "http://127.0.0.1:9/", leaf}), kExitNoAnswer,
                  {"0x8009100E", "--issuer"});
}

// An intermediate certificate that neither the response nor a store contains, and the CRLs that the chain needs.
TEST_F(CheckOptions, CertsAndCrlCompleteTheChainOfTheResponder) {
    const Identity ca = issueCa(certs().root, "intermediate");
    const Identity below = issue(ca, {});
    const Identity markless = issue(ca, {.commonName = "responder below", .extendedKeyUsage = "OCSPSigning"});
    const Responder responder({.ca = ca, .signer = markless, .index = {{below, 'V'}}, .arguments = {}, .clock = ""});
    tallow.file("leaf.pem", below);
    const std::string caFile = tallow.file("ca.pem", ca);
    const std::string rootCrl = tallow.file("root.crl", makeCrl(certs().root, {}));
    const std::string caCrl = tallow.file("ca.crl", toPem(makeCrl(ca, {}), "X509 CRL"));
    const std::string revoking = tallow.file("revoking.crl", makeCrl(ca, {.revokedSerials = {markless.serial()}}));
    struct Row {
        const char* name;
        Arguments options;
        int exitStatus;
        const char* code;
    };
    for (const Row& row : {
             Row{"nothing", {}, kExitNoAnswer, "0x8009100E"},
             Row{"no CRL", {"--certs", caFile}, kExitNoAnswer, "0x80092012"},
             Row{"both", {"--certs", caFile, "--crl", caCrl, "--crl", rootCrl}, 0, ""},
             Row{"issuer in place of certs", {"--issuer", caFile, "--crl", caCrl, "--crl", rootCrl}, 0, ""},
             Row{"revoked", {"--certs", caFile, "--crl", revoking, "--crl", rootCrl}, kExitNoAnswer, "0x80092010"},
         }) {
        SCOPED_TRACE(row.name);
        const ProcessResult run = tallow.check(joined(row.options, {"--url", responder.url(), leaf}));
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr(row.code));
    }
    // Certificates after the first one in its file are used for the chain as well.
    const std::string bundle = tallow.file("bundle.pem", below.certificatePem() + ca.certificatePem());
    EXPECT_EQ(tallow.check({"--crl", caCrl, "--crl", rootCrl, "--url", responder.url(), bundle}).exitStatus, 0);
}

TEST_F(CheckOptions, HashDecidesHowTheIssuerIsNamed) {
    for (const auto& [hash, shown] :
         {std::pair("sha1", "sha1"), std::pair("SHA-384", "sha384"), std::pair("2.16.840.1.101.3.4.2.3", "sha512")}) {
        SCOPED_TRACE(hash);
        const ProcessResult run =
            tallow.check({"--hash", hash, "--save-request", request, "--url", responderUrl(), leaf});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_THAT(opensslText("-reqin", request), HasSubstr(std::string("Hash Algorithm: ") + shown));
    }
}

TEST_F(CheckOptions, NonceDecidesWhetherANonceIsSentAndRequired) {
    const HttpServer ignorant = serverOf(goodResponse());
    const Command unasked("[config.cades.ocsppolicy]\nUseNonceByDefault = false\n");
    struct Row {
        const Command& tallow;
        Arguments options;  // none: policy decides
        std::string url;
        int exitStatus;
        bool isAsked;
    };
    for (const Row& row :
         {Row{tallow, {"--nonce", "require"}, responderUrl(), 0, true},
          Row{tallow, {"--no-nonce"}, responderUrl(), 0, false},
          Row{tallow, {"--nonce", "require"}, ignorant.url(), kExitNoAnswer, true},
          Row{tallow, {"--no-nonce"}, ignorant.url(), 0, false}, Row{tallow, {}, responderUrl(), 0, true},
          Row{tallow, {}, ignorant.url(), 0, true}, Row{unasked, {}, responderUrl(), 0, false},
          Row{unasked, {"--nonce", "require"}, responderUrl(), 0, true}}) {
        SCOPED_TRACE(testing::PrintToString(row.options) + row.url);
        const ProcessResult run =
            row.tallow.check(joined({"--save-request", request, "--url", row.url, leaf}, row.options));
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.err;
        EXPECT_EQ(opensslText("-reqin", request).find("OCSP Nonce") != std::string::npos, row.isAsked);
    }
    expectOneLine(tallow.check({"--nonce", "require", "--url", ignorant.url(), leaf}), kExitNoAnswer,
                  {"0xC2110120", "--nonce try", ignorant.url()});
}

// The responder's host does not exist: only the proxy can answer.
TEST_F(CheckOptions, ProxySendsTheExchangeThroughTheProxy) {
    const HttpServer proxy = serverOf(goodResponse());
    const std::string url = "http://somebody:s3cret@responder.invalid/ocsp";
    const ProcessResult run = tallow.check({"--json", "--no-nonce", "--proxy", proxy.url(""), "--url", url, leaf});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(parseResults(run.out).at(0).at("responder"), "http://***@responder.invalid/ocsp");
    ASSERT_EQ(proxy.requests().size(), 1U);
    EXPECT_EQ(proxy.requests()[0].target, "http://responder.invalid/ocsp");
    EXPECT_EQ(proxy.requests()[0].method, "POST");
}

// The issuer is downloaded before a responder is asked: through the same proxy or not at all, and within the time limit
// of the check. It then completes the chain of the responder, too.
TEST_F(CheckOptions, ProxyAppliesToTheDownloadOfTheIssuer) {
    const Identity ca = issueCa(certs().root, "downloaded CA");
    const Identity responder = issue(ca, {.extendedKeyUsage = "OCSPSigning", .ocspNoCheck = true});
    const HttpServer direct([&](const HttpRequest&) { return HttpReply{.body = ca.certificate, .delayMs = 1500}; });
    const Identity below = issue(ca, {.caIssuersUrls = {direct.url("/ca.der")}});
    const HttpServer proxy([&](const HttpRequest& request) {
        const ResponseSpec response(responder, {EntrySpec(certIdOf(below, ca))});
        return HttpReply{.body = request.method == "GET" ? ca.certificate : buildResponse(response)};
    });
    const std::string crl = tallow.file("root.crl", makeCrl(certs().root, {}));
    tallow.file("leaf.pem", below);
    const Arguments asking{"--no-nonce", "--crl", crl, "--url", "http://responder.invalid/", leaf};
    const Arguments proxied = joined(asking, {"--proxy", proxy.url("")});
    const Command refusing("[config.cades.ocsppolicy]\nAllowedProxies = [\"\"]\n");
    EXPECT_EQ(refusing.check(proxied).exitStatus, kExitNoAnswer);
    EXPECT_TRUE(proxy.requests().empty());
    const ProcessResult run = tallow.check(proxied);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(proxy.requests().size(), 2U);
    EXPECT_TRUE(direct.requests().empty());
    tallow.checkUntrusting(proxied);
    EXPECT_GT(proxy.requests().size(), 2U);
    EXPECT_EQ(proxy.requests().back().method, "POST") << "an issuer without a root is found, too";
    const Command hurried("check_timeout_ms = 300\n");
    EXPECT_THAT(hurried.check(asking).err, HasSubstr("0x8009100E")) << "the download exceeds the time limit";
}

TEST_F(CheckOptions, ProxyDoesNotShowThePasswordOfTheProxy) {
    const HttpServer proxy =
        serverOf(HttpReply{.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"p\""}}});
    const std::string address = "http://somebody:s3cret@127.0.0.1:" + std::to_string(proxy.port());
    const ProcessResult run = tallow.check({"--trace", "--proxy", address, "--url", "http://responder.invalid/", leaf});
    EXPECT_EQ(run.exitStatus, kExitNoAnswer);
    EXPECT_THAT(run.err, AllOf(HasSubstr("407"), HasSubstr("--proxy"), Not(HasSubstr("s3cret"))));
    ASSERT_FALSE(proxy.requests().empty());
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "") << "not asked for yet";
    EXPECT_EQ(proxy.requests().back().header("Proxy-Authorization"), "Basic c29tZWJvZHk6czNjcmV0");
    const Command configured("[config.cades.ocsppolicy]\nDefaultProxy = \"" + address + "\"\nAllowedProxies = [\"" +
                             address + "\"]\n");
    const ProcessResult settings = configured.with({"settings"});
    EXPECT_THAT(settings.out, AllOf(HasSubstr("http://***@127.0.0.1"), Not(HasSubstr("s3cret"))));
}

TEST_F(CheckOptions, ProxyPasswordComesFromAFile) {
    const HttpServer proxy([](const HttpRequest& request) {
        return request.header("proxy-authorization") == "Basic c29tZWJvZHk6czNjcmV0"
                   ? HttpReply{.body = buildResponse(goodResponse())}
                   : HttpReply{.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"p\""}}};
    });
    ASSERT_EQ(tallow.with({"request", "--no-nonce", "--issuer", root, "-o", request, leaf}).exitStatus, 0);
    const Arguments network{"--url",    "http://responder.invalid/", "--proxy", proxy.url(""), "--proxy-user",
                            "somebody", "--proxy-password-file"};
    const Arguments given = joined(network, {tallow.file("password", "s3cret\nmore\n")});
    const Command listed("[config.cades.ocsppolicy]\nAllowedProxies = [\"" + proxy.url("") + "\"]\n");
    EXPECT_EQ(listed.check(joined(given, {leaf})).exitStatus, 0) << "the address in the list has no login";
    EXPECT_EQ(tallow.with(joined(joined({"send"}, given), {request})).exitStatus, 0);
    const ProcessResult run = tallow.check(joined(network, {tallow.file("wrong", "wr0ng"), "--trace", leaf}));
    EXPECT_EQ(run.exitStatus, kExitNoAnswer);
    EXPECT_THAT(run.err, AllOf(HasSubstr("(--proxy-user, --proxy-password-file)"), Not(HasSubstr("wr0ng"))));
    const std::string login = "http://a:b@127.0.0.1:" + std::to_string(proxy.port());
    for (const Mistake& row :
         {Mistake{joined(network, {"missing", leaf}), "missing"},
          Mistake{joined(network, {"/dev/null", leaf}), "no password"},
          Mistake{{"--proxy-user", "a", leaf}, "--proxy-password-file"},
          Mistake{joined(given, {"--proxy-user", "a:b", leaf}), "--proxy-user"},
          Mistake{{"--proxy", login, "--proxy-user", "a", "--proxy-password-file", "f", leaf}, "exclude each other"}}) {
        expectMistake(tallow.with(joined({"check"}, row.arguments)), row.words);
    }
}

// A malformed address, or an unescaped character in a password, must not reveal the password.
TEST_F(CheckOptions, UrlNeverShowsAPassword) {
    ASSERT_EQ(tallow.with({"request", "--issuer", root, "-o", request, leaf}).exitStatus, 0);
    for (const std::string form :
         {"http://user:s3cret@127.0.0.1:9/", "HTTP://user:s3cret@127.0.0.1:9/", "http://user:s3cret/@127.0.0.1:9/",
          "http://user:@s3cret@127.0.0.1:9/", "http://user:a?s3cret#\"@127.0.0.1:9/",
          "http://user:a s3cret@127.0.0.1:9/", "user:s3cret@127.0.0.1:9", "//user:s3cret@127.0.0.1:9",
          "http:user:s3cret@127.0.0.1:9", "http:\\\\user:s3cret@127.0.0.1:9/", "user:a://s3cret@127.0.0.1:9/"}) {
        SCOPED_TRACE(form);
        const std::string settings = tallow.file(
            "own.toml", "[config.cades.ocsppolicy]\nDefaultProxy = '" + form + "'\nAllowedOCSPs = ['" + form + "']\n");
        for (const ProcessResult& run :
             {tallow.check({"--trace", "--url", form, leaf}), tallow.check({"--json", "--url=" + form, leaf}),
              tallow.check({"--proxy", form, "--url", "http://127.0.0.1:9/", leaf}),
              tallow.check({"--utl=" + form, leaf}), tallow.with({"send", "--trace", "--url", form, request}),
              tallow.with({"send", form, request}), Command::plain({"settings", "--settings", settings})}) {
            EXPECT_THAT(run.out + run.err, Not(HasSubstr("s3cret")));
        }
    }
}

TEST_F(CheckOptions, SaveWritesRequestAndResponse) {
    for (const Identity& identity : {certs().good, certs().revoked}) {
        tallow.file("leaf.pem", identity);
        tallow.check({"--save-request", request, "--save-response", response, "--url", responderUrl(), leaf});
        EXPECT_THAT(opensslText("-reqin", request), HasSubstr("Serial Number"));
        EXPECT_THAT(opensslText("-respin", response), HasSubstr("OCSP Response Status: successful"));
    }
    // Without a response, the request is still written, and an existing response file stays as it is.
    const Bytes before = readFile(response);
    std::filesystem::remove(request);
    tallow.check({"--save-request", request, "--save-response", response, "--url", "http://127.0.0.1:9/", leaf});
    EXPECT_TRUE(std::filesystem::exists(request));
    EXPECT_EQ(readFile(response), before);
}

// The verdict is printed, but good is not the exit status. A device is not replaced by a file.
TEST_F(CheckOptions, SaveKeepsTheVerdictWhenItFails) {
    for (const auto& [identity, verdict, exitStatus] :
         {std::tuple(certs().good, ": good", kExitNoAnswer), std::tuple(certs().revoked, ": revoked", 1)}) {
        const ProcessResult run =
            tallow.check({"--save-response", "/dev/full", "--url", responderUrl(), tallow.file("leaf.pem", identity)});
        expectOneLine(run, exitStatus, {"/dev/full: cannot be written", "leaf.pem"});
        EXPECT_THAT(run.out, HasSubstr(verdict));
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(CheckOptions, TraceWritesToStandardError) {
    const ProcessResult run = tallow.check({"--trace", "--json", "--url", responderUrl(), leaf});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(parseResults(run.out).size(), 1U);
    EXPECT_THAT(run.err, HasSubstr("Sending request to \"" + responderUrl() + "\""));
}

// Exchanges that use the cache take another path.
TEST(CacheSetting, LeavesTheReportOfAnUnreachableResponderAsItIs) {
    const Command tallow("[config.Basalt.cache_settings]\nOcspValiditySeconds = 60\n");
    const std::string dead = deadUrl();
    const ProcessResult run = tallow.check({"--url", dead, tallow.file("leaf.pem", certs().good)});
    EXPECT_EQ(run.exitStatus, kExitNoAnswer);
    EXPECT_THAT(run.err, AllOf(HasSubstr(dead + ": could not be reached: "), Not(HasSubstr("HTTP status"))));
}

}  // namespace
