// Attempts to obtain a wrong "good", and texts that an attacker chooses.
#include "tests/checker/checker_fixture.h"
#include "tests/support/tlv.h"

namespace testkit {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using CheckerAttack = CheckerTest;

// What is asked, who is trusted, and the response of an attacker.
struct Attempted {
    const char* name;
    Trust trust;
    std::string certificate, issuer;
    ResponseSpec response;
};

TEST_F(CheckerAttack, WithForeignKeysNeverGivesGood) {
    const Identity& sameName = pki.sameNameCa;
    CertificateSpec selfSignedLeaf;
    selfSignedLeaf.commonName = "leaf of itself";
    const Identity lonely = selfSigned(selfSignedLeaf);
    CertificateSpec spec;
    spec.commonName = "ca";
    spec.key = sameName.key;
    spec.ca = true;
    const Identity underRoot = issue(pki.root, spec);  // another CA of the same name, under the same root
    spec.commonName = "good";
    spec.ca = false;
    spec.serial = pki.good.serial();
    const Identity twin = issue(sameName, spec);  // the name and number of the good certificate
    const auto from = [](const Identity& signer, const Identity& subject, const Identity& issuer,
                         std::vector<Bytes> more = {}) {
        ResponseSpec response(signer);
        response.entries.emplace_back(certIdOf(subject, issuer));
        response.certificates = std::move(more);
        return response;
    };
    const auto trusting = [](const Identity& root) { return own().addRoots(root.certificate); };
    const std::string leaf = pki.good.certificatePem();
    const std::string ca = pki.ca.certificatePem();
    for (const Attempted& row : {
             Attempted{"the certificate as its own issuer", own(), leaf, leaf, from(pki.good, pki.good, pki.good)},
             Attempted{"an untrusted root that answers for itself", own(), lonely.certificatePem(), "",
                       from(lonely, lonely, lonely)},
             Attempted{"the same with itself as the issuer", own(), lonely.certificatePem(), lonely.certificatePem(),
                       from(lonely, lonely, lonely)},
             Attempted{"trusted, but no CA", trusting(lonely), lonely.certificatePem(), lonely.certificatePem(),
                       from(lonely, lonely, lonely)},
             Attempted{"a root before the certificate", own(), pki.root.certificatePem() + ca + leaf, "",
                       from(pki.root, pki.root, pki.root)},
             Attempted{"another CA of the same name as the issuer", trusting(sameName), leaf, sameName.certificatePem(),
                       from(sameName, pki.good, sameName)},
             Attempted{"a trusted CA of the same name", trusting(sameName), leaf, ca, from(sameName, pki.good, pki.ca)},
             Attempted{"its delegate", trusting(sameName), leaf, ca,
                       from(delegateOf(sameName), pki.good, pki.ca, {sameName.certificate})},
             Attempted{"a CA of the same name under the same root", own(), leaf, ca,
                       from(delegateOf(underRoot), pki.good, pki.ca, {underRoot.certificate})},
             Attempted{"a twin of that CA", trusting(sameName), leaf, "",
                       from(delegateOf(sameName), twin, sameName, {sameName.certificate})},
             Attempted{"the delegate's CA as a root of the response", own(), leaf, ca,
                       from(delegateOf(pki.ca), pki.good, pki.sibling)},
             Attempted{"the certificate as its responder", own(), leaf, ca, from(pki.good, pki.good, pki.ca)},
             Attempted{"the root as responder for a CA's certificate", own(), leaf, ca,
                       from(pki.root, pki.good, pki.ca)},
             Attempted{"a delegate of the root", own(), leaf, ca, from(delegateOf(pki.root), pki.good, pki.ca)},
             Attempted{"a delegate of a CA below", own(), leaf, ca,
                       from(delegateOf(pki.subCa), pki.good, pki.ca, {pki.subCa.certificate})},
             Attempted{"no trust", Trust(), leaf, ca, from(responder, pki.good, pki.ca, {pki.root.certificate})},
         }) {
        SCOPED_TRACE(row.name);
        const Checker checker(row.trust, {.responders = {url}, .exchange = answering(row.response)});
        const Bytes stored = buildResponse(row.response);
        const Verdict verdict = checker.check(row.certificate, row.issuer);
        EXPECT_EQ(verdict.answer, Answer::kUnproven) << verdict.why();
        EXPECT_EQ(checker.provedAt(std::chrono::system_clock::now(), row.certificate, row.issuer, stored).answer,
                  Answer::kUnproven);
        for (const Verdict& each : checker.verify(stored, {.certificate = row.certificate, .issuer = row.issuer})) {
            EXPECT_EQ(each.answer, Answer::kUnproven);
        }
    }
}

// A proof of the past must not come from what was known only later, nor from what cannot be known yet.
TEST_F(CheckerAttack, WithTimesNeverGivesGood) {
    const auto at = [&](std::chrono::seconds when, const ResponseSpec& spec) {
        return Checker(own()).provedAt(std::chrono::system_clock::now() + when, pki.good.certificate,
                                       pki.ca.certificate, buildResponse(spec));
    };
    EXPECT_EQ(at(0s, good()).answer, Answer::kGood);
    EXPECT_EQ(at(1800s, good()).answer, Answer::kUnproven) << "the certificate may be revoked until then";
    ResponseSpec compromised = about(pki.good, EntryStatus::kRevoked);
    compromised.entries[0].revocationTime = generalizedTimeText(-100);
    EXPECT_EQ(at(-600s, compromised).answer, Answer::kGood);
    const auto invalidSince = [](const std::string& text) {
        return std::vector<ExtensionSpec>{{"2.5.29.24", false, tlv::generalizedTime(text)}};
    };
    compromised.entries[0].extensions = invalidSince(generalizedTimeText(-300));
    EXPECT_EQ(at(-600s, compromised).answer, Answer::kGood);
    for (const std::string& text : {generalizedTimeText(-900), std::string("not a time")}) {
        compromised.entries[0].extensions = invalidSince(text);
        EXPECT_EQ(at(-600s, compromised).answer, Answer::kRevoked) << "its key was known to others before";
    }
    // A responder whose clock is ahead dates a revocation of just now in the future.
    for (const long ahead : {100L, 600L, kDay}) {
        ResponseSpec early = about(pki.good, EntryStatus::kRevoked);
        early.producedAt = early.entries[0].thisUpdate = early.entries[0].revocationTime = generalizedTimeText(ahead);
        early.entries[0].nextUpdate = generalizedTimeText(ahead + 3600);
        EXPECT_EQ(at(0s, early).answer, Answer::kRevoked) << ahead;
        early.producedAt = generalizedTimeText(0);
        EXPECT_EQ(at(0s, early).answer, Answer::kRevoked) << ahead << " and a correct producedAt";
    }
}

TEST_F(CheckerAttack, WithSizesAndPolicyNeverGivesGood) {
    const Exchange endless = [](auto&&...) { return Bytes(100U << 20, 0x30); };
    EXPECT_EQ(check({.exchange = endless}).answer, Answer::kUnproven);
    // What the administrator forbids is forbidden for an own exchange as well.
    folder().write("stores/ROOT/root.pem", pki.root.certificatePem());
    folder().write("stores/CA/root.crl", makeCrl(pki.root, {}));
    settings("DeniedOCSPs = [\"" + url + "\"]\n");
    bool isAsked = false;
    const Options options{.exchange = [&](const std::string&, const Bytes& request, auto) {
        isAsked = true;
        return echoing(good(), request);
    }};
    expectUnproven(check(options, Trust::system()), Step::kExchange, status::kAddressRefused);
    EXPECT_FALSE(isAsked);
    settings("RequireNonce = true\n");
    for (const Nonce nonce : {Nonce::kRequire, Nonce::kTry, Nonce::kOff}) {
        EXPECT_EQ(check({.nonce = nonce, .exchange = sending(buildResponse(good()))}, Trust::system()).answer,
                  Answer::kUnproven);
    }
    const Bytes request =
        Checker(own(), {.nonce = Nonce::kOff}).ask(pki.good.certificate, pki.ca.certificate).request();
    HttpServer server(serving(good()));
    const tallow::Sent sent = Checker(Trust::system()).send(request, server.url());
    EXPECT_EQ(sent.status, status::kOptionAgainstPolicy) << sent.cause;
    EXPECT_TRUE(sent.answer.empty());
}

// ---- Texts ----------------------------------------------------------------------------------------------------------

bool isOneSafeLine(const std::string& text) {
    return text.find_first_of("\n\r\x1B\x07") == std::string::npos && text.find("\xE2\x80\xAE") == std::string::npos;
}

TEST_F(CheckerAttack, CannotWriteToATerminalOrShowALogin) {
    CertificateSpec spec;
    spec.commonName =
        "a\nb\x1B[31m\xE2\x80\xAE"
        "c";
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    spec.ocspUrls = {"http://user:secret@" + closed + "/",
                     "http://" + closed + "/\x1B[31m\n",
                     "http:///\xE2\x80\xAE",
                     "",
                     "user:secret@" + closed,
                     "ftp://user:secret@" + closed + "/",
                     "http:\\\\user:secret@" + closed};
    const Identity hostile = issue(pki.ca, spec);
    const Checker checker(own());
    for (const Options& options : {Options{}, Options{.responders = spec.ocspUrls},
                                   Options{.responders = spec.ocspUrls, .exchange = sending({})},
                                   Options{.proxy = "http://user:secret@" + closed}}) {
        const Verdict verdict = Checker(own(), options).check(hostile.certificate, pki.ca.certificate);
        EXPECT_EQ(verdict.answer, Answer::kUnproven);
        EXPECT_GE(verdict.attempts.size(), 2U);
        std::vector<std::string> texts{verdict.why(), verdict.cause, verdict.responder};
        for (const tallow::Attempt& attempt : verdict.attempts) {
            texts.push_back(attempt.url);
            texts.push_back(attempt.reason);
        }
        for (const std::string& text : texts) {
            EXPECT_TRUE(isOneSafeLine(text)) << testing::PrintToString(text);
            EXPECT_THAT(text, Not(HasSubstr("secret")));
        }
    }
    ResponseSpec response(delegateOf(pki.ca, spec.commonName));
    response.entries.emplace_back(certIdOf(hostile, pki.ca), EntryStatus::kRevoked);
    const Verdict revoked =
        Checker(own(), {.responders = {"http://user:secret@responder.test/"}, .exchange = answering(response)})
            .check(hostile.certificate, pki.ca.certificate);
    expectProven(revoked, Answer::kRevoked);
    EXPECT_EQ(revoked.responder, "http://***@responder.test/");
    EXPECT_TRUE(isOneSafeLine(revoked.why())) << revoked.why();
}

}  // namespace
}  // namespace testkit
