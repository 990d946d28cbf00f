#include "checker/attempt_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "checker/text/certificate_text.h"
#include "checker/text/safe_text.h"
#include "checker/text/status_text.h"
#include "client/request/attempt_stage.h"
#include "handles/last_error.h"
#include "handles/status.h"

namespace tallow {

namespace {

using Orvane::PKI::OCSP::Client::AttemptStage;
using Orvane::PKI::OCSP::Client::CRequest;
using Orvane::PKI::OCSP::Client::stageName;

constexpr unsigned long kHttpProxyLogin = 407;

// ---- No response ----------------------------------------------------------------------------------------------------

// What a failed exchange is called, and what helps. The facts say what happened.
struct Silence {
    std::int32_t code;
    const char* what;
    const char* remedy;
    Remedy change;
};
constexpr Silence kSilences[] = {
    {status::kHttpCannotConnect, "could not be reached", "check the address and the network", Remedy::kAddress},
    {status::kHttpNotFound, "could not be reached", "check the address and the name servers", Remedy::kAddress},
    {status::kHttpTimeout, "did not answer in time", "allow more time", Remedy::kNone},
    {status::kHttpForbidden, "could not be reached securely", "ask its operator", Remedy::kNone},
    {status::kHttpRedirect, "its redirect is not followed", "ask at the address it leads to, if you trust it",
     Remedy::kAddress},
    {status::kAddressNotContacted, "is not contacted", "name the address yourself if it is right", Remedy::kAddress},
    {status::kHttpBadAnswer, "gave no usable answer", "check the address", Remedy::kAddress},
    {status::kHttpConnectionLost, "broke the connection", "try again later", Remedy::kNone},
    {status::kTooManyOpenFiles, "could not be asked", "raise the limit of open files (ulimit -n)", Remedy::kNone},
    {status::kHttpModule, "could not be asked", "install tallow again, or restart this program after an upgrade",
     Remedy::kNone},
    {status::kHttpScheme, "could not be asked", "check the address", Remedy::kAddress},
    {status::kHttpBadUrl, "could not be asked", "check the address", Remedy::kAddress},
};
constexpr Silence kOtherSilence = {0, "gave no usable answer", "check the address", Remedy::kAddress};

const Silence& silenceOf(std::int32_t code) {
    const auto* const known = std::find_if(std::begin(kSilences), std::end(kSilences),
                                           [code](const Silence& row) { return row.code == code; });
    return known != std::end(kSilences) ? *known : kOtherSilence;
}

// What helps against a reason of the TLS library.
const char* remedyOfTls(std::string_view reason) {
    constexpr struct {
        std::string_view word;
        const char* remedy;
    } kRemedies[] = {
        {"roots for TLS",
         "install the roots of TLS servers (package ca-certificates), or name a file of them "
         "in the setting system_bundle"},
        {"expired", "its operator must renew its certificate"},
        {"not yet valid", "check the clock of this machine"},
        {"issuer certificate", "add its root to the file that the setting system_bundle names"},
        {"self-signed", "add it to the file that the setting system_bundle names"},
        {"self signed", "add it to the file that the setting system_bundle names"},
        {"subject name", "check the address"},
        {"wrong version number", "check the address: the port does not speak TLS"},
    };
    for (const auto& row : kRemedies) {
        if (reason.find(row.word) != std::string_view::npos) {
            return row.remedy;
        }
    }
    return silenceOf(status::kHttpForbidden).remedy;
}

const char* remedyOfLimit(std::string_view reason) {
    return reason.find("(setting ") != std::string_view::npos ? "raise the limit if the address is right" : nullptr;
}

void tellProxyFailure(Attempt& attempt, const ExchangeFacts& facts) {
    const bool wantsLogin = attempt.httpStatus == static_cast<int>(kHttpProxyLogin);
    attempt.remedy = wantsLogin ? Remedy::kProxyLogin : Remedy::kProxy;
    attempt.reason = "could not be reached: the proxy " + facts.proxy + " failed: " + facts.failure +
                     (wantsLogin ? "; give a name and password that the proxy accepts" : "; check the proxy");
}

void tellSilence(Attempt& attempt, const ExchangeFacts& facts) {
    const Silence& silence = silenceOf(attempt.status);
    attempt.remedy = silence.change;
    attempt.reason = std::string(silence.what) + ": ";
    if (facts.failure.empty()) {  // a service that tells nothing
        attempt.reason += text::statusText(attempt.status);
        return;
    }
    const char* remedy = silence.remedy;
    if (attempt.status == status::kHttpForbidden) {
        remedy = remedyOfTls(facts.failure);
    } else if (attempt.status == status::kHttpTimeout) {
        attempt.remedy = facts.isCheckOver ? Remedy::kTime : Remedy::kNone;
        remedy = "allow more time";
    } else if (const char* const ofLimit = remedyOfLimit(facts.failure);
               ofLimit != nullptr &&
               (attempt.status == status::kHttpBadAnswer || attempt.status == status::kHttpRedirect)) {
        remedy = ofLimit;
    } else if (facts.failure.ends_with("is no http or https address") && attempt.status == status::kHttpRedirect) {
        remedy = "ask its operator";  // there is nothing to ask at
    }
    attempt.reason += facts.failure + "; " + remedy;
}

const char* remedyOfHttpStatus(int status) {
    constexpr int kFirstOfServerErrors = 500;
    constexpr int kUnauthorized = 401;
    constexpr int kForbidden = 403;
    return status >= kFirstOfServerErrors ? "try again later"
           : status == kUnauthorized      ? "put a login into the address: https://NAME:PASSWORD@HOST/"
           : status == kForbidden         ? "ask its operator for access"
                                          : "check the address";
}

void tellHttpStatus(Attempt& attempt, const ExchangeFacts& facts) {
    const std::string_view remedy = remedyOfHttpStatus(attempt.httpStatus);
    attempt.remedy = remedy.find("address") == std::string_view::npos ? Remedy::kNone : Remedy::kAddress;
    attempt.reason = "answered with " +
                     (facts.failure.empty() ? "HTTP status " + std::to_string(attempt.httpStatus) : facts.failure) +
                     "; ";
    attempt.reason += remedy;
}

// ---- One attempt ----------------------------------------------------------------------------------------------------

Step stepOf(AttemptStage stage) {
    return stage == AttemptStage::kNotAsked ? Step::kInput : Step::kExchange;
}

Attempt plainAttempt(const CRequest::Attempt& row) {
    Attempt attempt;
    attempt.url = text::safeLine(text::utf8(row.address));
    attempt.reached = stepOf(row.stage);
    attempt.status = row.status;
    attempt.httpStatus = static_cast<int>(row.httpStatus);
    attempt.isRedirect = row.kind == CRequest::kRedirected;
    attempt.isFromCache = row.fromCache;
    return attempt;
}

void tellFailure(Attempt& attempt, const CRequest::Attempt& row, const ExchangeFacts& facts) {
    if (row.status != status::kHttpStatus) {
        attempt.reason = stageName(row.stage) + (": " + text::statusText(row.status));
        return;
    }
    if (row.httpStatus == 0 && row.lastError != 0) {
        attempt.httpStatus = facts.httpStatus;
        attempt.status = facts.httpStatus == 0 ? ATL2::convertLastError(row.lastError) : row.status;
    }
    if (facts.hasProxyFailed) {
        tellProxyFailure(attempt, facts);
    } else if (row.httpStatus != 0) {
        tellHttpStatus(attempt, facts);
    } else {
        tellSilence(attempt, facts);
    }
}

// ---- All attempts ---------------------------------------------------------------------------------------------------

using AttemptList = std::vector<const Attempt*>;

// Without repetitions: a responder that is asked twice, with a nonce and without, often says the same, and a redirect
// may lead back to its address.
AttemptList distinct(const std::vector<Attempt>& attempts) {
    AttemptList list;
    for (const Attempt& attempt : attempts) {
        if (list.empty() || list.back()->url != attempt.url || list.back()->reason != attempt.reason) {
            list.push_back(&attempt);
        }
    }
    return list;
}

std::string summary(const AttemptList& attempts) {
    std::size_t numAsked = 0;
    for (const Attempt* const each : attempts) {
        const Attempt& attempt = *each;
        const bool isAsked = !attempt.isSkipped && !attempt.isRedirect;
        if (isAsked && !isUnreached(attempt)) {
            return "no responder gave a verified answer";
        }
        numAsked += isAsked ? 1 : 0;
    }
    return numAsked == 0   ? "no responder was asked"
           : numAsked == 1 ? "the only responder asked could not be reached"
                           : "none of " + std::to_string(numAsked) + " responders could be reached";
}

std::string described(const Attempt& attempt) {
    return (attempt.url.empty() ? "(empty address)" : attempt.url) + ": " + attempt.reason;
}

// ---- What came instead of a response --------------------------------------------------------------------------------

std::string lowerStart(const Orvane::CBlob& body) {
    constexpr std::size_t kLooked = 512;
    std::string start(reinterpret_cast<const char*>(body.pbData()), std::min<std::size_t>(body.cbData(), kLooked));
    start.erase(0, std::min(start.find_first_not_of(" \t\r\n"), start.size()));
    std::transform(start.begin(), start.end(), start.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return start;
}

const char* appearanceOf(const Orvane::CBlob& body) {
    constexpr unsigned char kSequence = 0x30;
    const std::string start = lowerStart(body);
    if (start.starts_with('<')) {
        return start.find("<html") != std::string::npos || start.starts_with("<!doctype html") ? "an HTML page" : "XML";
    }
    if (start.starts_with('{') || start.starts_with('[')) {
        return "JSON";
    }
    if (start.starts_with("-----begin ")) {
        return "PEM, where DER is expected";
    }
    if (body.pbData()[0] == kSequence) {
        return "ASN.1 of another kind";
    }
    const bool isText = std::all_of(start.begin(), start.end(), [](unsigned char c) {
        return c >= ' ' ? c != 0x7F : c == '\t' || c == '\r' || c == '\n';
    });
    return isText ? "text" : "other binary data";
}

// The octets that the header of the outer element announces; 0 without a definite length.
std::size_t announcedSize(const Orvane::CBlob& body) {
    constexpr unsigned char kSequence = 0x30;
    constexpr unsigned char kLong = 0x80;
    const unsigned char* const data = body.pbData();
    if (body.cbData() < 2 || data[0] != kSequence) {
        return 0;
    }
    if (data[1] < kLong) {
        return 2U + data[1];
    }
    const std::size_t numOctets = data[1] & 0x7FU;
    if (numOctets == 0 || numOctets > 4 || body.cbData() < 2 + numOctets) {
        return 0;
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < numOctets; ++i) {
        size = size << 8U | data[2 + i];
    }
    return 2 + numOctets + size;
}

}  // namespace

ExchangeFacts factsOf(const Call& call) {
    return {call.notes().exchangeFailure(), text::safeUrl(text::utf8(call.proxy())), call.notes().hasProxyFailed(),
            call.isOver(), call.notes().exchangeStatus()};
}

std::vector<Attempt> attemptsOf(const CRequest& request, std::size_t first, const rules::Rejection* rejection,
                                const ExchangeFacts& facts) {
    const std::vector<CRequest::Attempt>& rows = request.get_Attempts();
    std::vector<Attempt> attempts;
    for (; first < rows.size(); ++first) {
        const CRequest::Attempt& row = rows[first];
        Attempt& attempt = attempts.emplace_back(plainAttempt(row));
        const bool isLast = first + 1 == rows.size();
        if (row.kind == CRequest::kRedirected) {
            attempt.reason = "redirected with HTTP status " + std::to_string(row.httpStatus) +
                             (isLast ? std::string() : " to " + text::safeLine(text::utf8(rows[first + 1].address)));
        } else if (isLast && rejection != nullptr) {
            attempt.status = rejection->code;
            attempt.reason = rules::nameOf(rejection->rule) + (": " + rules::reasonOf(*rejection));
        } else if (row.status != status::kOk) {
            tellFailure(attempt, row, facts);
        }
    }
    return attempts;
}

Attempt skippedAttempt(const std::string& url, ResponderSource source, const std::string& why) {
    Attempt attempt;
    attempt.url = text::safeUrl(url);
    attempt.source = source;
    attempt.status = status::kNotAsked;
    attempt.isSkipped = true;
    attempt.reason = "not asked: " + why;
    return attempt;
}

bool isUnreached(const Attempt& attempt) {
    return attempt.httpStatus == 0 &&
           (attempt.status == status::kHttpCannotConnect || attempt.status == status::kHttpNotFound ||
            attempt.status == status::kHttpTimeout);
}

std::string causeOf(const std::vector<Attempt>& all) {
    constexpr std::size_t kMostSkipped = 8;  // a certificate can name hundreds
    const AttemptList attempts = distinct(all);
    if (attempts.size() == 1) {
        return described(*attempts.front());
    }
    std::string text = summary(attempts);
    std::size_t numSkipped = 0;
    for (const Attempt* const each : attempts) {
        const Attempt& attempt = *each;
        numSkipped += attempt.isSkipped ? 1 : 0;
        if (!attempt.isSkipped || numSkipped <= kMostSkipped) {
            text += " | " + described(attempt);
        }
    }
    if (numSkipped > kMostSkipped) {
        text += " | " + std::to_string(numSkipped - kMostSkipped) + " more not asked";
    }
    return text;
}

std::string refusalText(std::uint32_t responseStatus) {
    constexpr const char* kMeanings[] = {
        nullptr,
        "it could not read the request; check that the address is that of an OCSP responder for this CA",
        "it failed; try again later",
        "it cannot answer now; try again later",
        nullptr,
        "it answers only signed requests; sign the request with a key that it knows",
        "it does not answer about this certificate; check that the address is that of its issuer's responder",
    };
    const bool isKnown = responseStatus < std::size(kMeanings) && kMeanings[responseStatus] != nullptr;
    return "the responder returned \"" + text::responseStatusText(responseStatus) +
           "\": " + (isKnown ? kMeanings[responseStatus] : "no standard defines this status; ask its operator");
}

void describeForm(const Orvane::CBlob& body, rules::Rejection& rejection, const char* remedy) {
    if (rejection.rule != rules::Rule::kForm || !rejection.text.empty()) {
        return;
    }
    // It is an OCSP response, and the status says what is wrong with it.
    for (const std::int32_t code : {status::kNextBeforeThis, status::kDuplicateExtension, status::kUnsupportedType}) {
        if (rejection.code == code) {
            rejection.text = text::statusText(code);
            return;
        }
    }
    if (body.cbData() == 0) {
        rejection.text = std::string("the answer is empty; ") + remedy;
        return;
    }
    if (const std::size_t size = announcedSize(body); size > body.cbData()) {
        rejection.text = "the answer was cut: it has " + std::to_string(body.cbData()) + " of " + std::to_string(size) +
                         " octets; get it again";
        return;
    }
    rejection.text = std::string("the answer is no OCSP response in DER, but looks like ") + appearanceOf(body) + " (" +
                     std::to_string(body.cbData()) + " octets); " + remedy;
}

}  // namespace tallow
