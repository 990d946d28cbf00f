// tallow check --from-file: the list, how many checks are made at a time, and what is printed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "cli/batch/batch_totals.h"
#include "cli/batch/item_source.h"
#include "cli/batch/progress.h"
#include "cli/batch/responder_hosts.h"
#include "cli/batch/resume_file.h"
#include "cli/batch/work_queue.h"
#include "cli/input_files.h"
#include "tests/cli/command.h"

namespace {

using namespace testkit;
using namespace tallow::cli;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using BatchTest = CommandTest;

// The same certificate, so that one response fits, under several names.
std::string listOf(const Command& tallow, const std::string& path, std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines += path + '\n';
    }
    return tallow.file("list", lines);
}

TEST_F(BatchTest, ReportsEveryLineAndTheSum) {
    const std::string revoked = tallow.file("revoked.pem", certs().revoked);
    const std::string broken = tallow.file("broken.pem", std::string("no certificate"));
    const std::string chain = tallow.file("chain.pem", certs().root.certificatePem() + certs().good.certificatePem());
    const std::string list = tallow.file("list", "\xEF\xBB\xBF# a comment\r\n\r\n  " + leaf + "\t\r\n" + revoked +
                                                     "\n" + broken + "\nmissing.pem\n" + "{\"certificate\": \"" + leaf +
                                                     "\", \"issuer\": \"" + root + "\", \"url\": \"" + responderUrl() +
                                                     "\", \"name\": \"the same\"}\n{\"certificate\": 1}\n" + chain);
    const ProcessResult lines = tallow.check({"--url", responderUrl(), "--jsonl", "--from-file", list});
    EXPECT_EQ(lines.exitStatus, 1);
    EXPECT_EQ(numLines(lines.out), 7U) << lines.out;
    EXPECT_THAT(lines.out, AllOf(HasSubstr("\"file\":\"the same\",\"line\":7"), HasSubstr("\"file\":\"missing.pem\"")));
    EXPECT_THAT(lines.err, AllOf(HasSubstr("missing.pem: "), HasSubstr("broken.pem: "), HasSubstr("list:8: "),
                                 HasSubstr("\n7 checked: 3 good, 1 revoked, 0 unknown, 3 without answer; ")));
    EXPECT_EQ(validateJson({tallow.file("out.jsonl", lines.out)}).exitStatus, 0);

    // As text, and from standard input.
    const std::string command = "printf '%s\\n' " + leaf + " " + leaf + " | " + TALLOW_COMMAND +
                                " check --from-file - --settings " + tallow.folder().file("settings.toml") +
                                " --trust " + root + " --url " + responderUrl();
    const ProcessResult text = run({"sh", "-c", command});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_THAT(text.out, HasSubstr("leaf.pem: good\n"));
    EXPECT_THAT(text.err, testing::StartsWith("2 checked: 2 good, "));
}

TEST_F(BatchTest, ReadsStandardInputOnceWhenAnOutputIsReplaced) {
    const std::string metrics = tallow.file("metrics.prom", std::string("old"));
    for (const char* list : {"-", "/dev/stdin", "/proc/self/fd/0"}) {
        const ProcessResult run =
            ::run({"sh", "-c",
                   std::string(TALLOW_COMMAND) + " check --settings " + tallow.folder().file("settings.toml") +
                       " --trust " + root + " --url " + responderUrl() + " --metrics " + metrics + " --from-file " +
                       list + " <" + listOf(tallow, leaf, 2)});
        EXPECT_EQ(run.exitStatus, 0) << list << run.err;
        EXPECT_THAT(run.err, HasSubstr("2 good"));
    }
}

TEST_F(BatchTest, AsksOneHostAsOftenAtATimeAsPermitted) {
    std::mutex mutex;
    std::condition_variable changed;
    int numNow = 0;
    int most = 0;
    int numAll = 0;
    const HttpServer server([&](const HttpRequest&) {
        std::unique_lock lock(mutex);
        most = std::max(most, ++numNow);
        // The first check is made alone; the next ones wait for each other here.
        if (++numAll > 1) {
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return most >= 3; });
        }
        --numNow;
        return HttpReply{.body = buildResponse(goodResponse()), .after = AfterReply::kNextRequest};
    });
    const Command patient("connection_idle_ms = 60000\n");
    const ProcessResult run = patient.check(
        {"--url", server.url(), "--jobs", "8", "--per-host", "3", "--from-file", listOf(tallow, leaf, 20)});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::scoped_lock lock(mutex);
    EXPECT_EQ(most, 3);
    EXPECT_LE(server.numConnections(), 4);  // kept open
}

TEST_F(BatchTest, LosesNothingWithoutNoticeWhenTheOutputOrTheListEnds) {
    const std::string base = std::string(TALLOW_COMMAND) + " check --settings " +
                             tallow.folder().file("settings.toml") + " --trust " + root + " --url " + responderUrl();
    const ProcessResult full = run({"sh", "-c", base + " --from-file " + listOf(tallow, leaf, 300) + " >/dev/full"});
    EXPECT_EQ(full.exitStatus, 3);
    EXPECT_THAT(full.err, AllOf(HasSubstr("standard output cannot be written"), Not(HasSubstr(" 300 good"))));
    const ProcessResult unread =
        run({"bash", "-c", base + " --from-file " + listOf(tallow, leaf, 3) + " | true; exit ${PIPESTATUS[0]}"});
    EXPECT_EQ(unread.exitStatus, 3);
    EXPECT_THAT(unread.err, Not(HasSubstr("standard output")));
    EXPECT_THAT(run({"sh", "-c", base + " --from-file - </"}).err, HasSubstr("is a directory"));
    EXPECT_THAT(run({"sh", "-c", base + " --from-file - <&-"}).err, HasSubstr("cannot be read after line 0"));
}

TEST_F(BatchTest, ContinuesARunWithoutWhatHasAVerdict) {
    std::atomic<int> numAsked = 0;
    const HttpServer server([&](const HttpRequest&) {
        ++numAsked;
        return HttpReply{.body = buildResponse(goodResponse())};
    });
    const std::string late = tallow.folder().file("late.pem");
    const std::string list = tallow.file("list", leaf + '\n' + late + '\n');
    const std::string resume = tallow.folder().file("resume");
    const Arguments arguments{"--url", server.url(), "--from-file", list, "--resume", resume};
    const Arguments inLines = joined(arguments, {"--jsonl"});
    EXPECT_EQ(tallow.check(arguments).exitStatus, 3);
    EXPECT_EQ(numAsked, 1);
    // With the same options, only what is left is asked about; with others the file does not count.
    expectMistake(tallow.check(joined(arguments, {"--max-age", "7d"})), "other options");
    const ProcessResult again = tallow.check(inLines);
    EXPECT_EQ(again.exitStatus, 3);
    EXPECT_EQ(numLines(again.out), 1U) << again.out;
    EXPECT_THAT(again.err, HasSubstr("2 checked (1 of them before): 1 good, "));
    // Another certificate of that name is checked; then nothing is left, and the file is gone.
    tallow.file("late.pem", certs().good);
    tallow.file("leaf.pem", leafWith({}));
    EXPECT_THAT(tallow.check(arguments).err, HasSubstr("2 checked: 1 good, 0 revoked, 0 unknown, 1 without answer"));
    tallow.file("leaf.pem", certs().good);
    EXPECT_EQ(tallow.check(arguments).exitStatus, 0);
    EXPECT_EQ(numLines(tallow.check(inLines).out), 2U);  // anew
    EXPECT_EQ(numAsked, 5);
    // Files of the same names with other contents are other options.
    const std::string more = tallow.file("more.pem", certs().root);
    const Arguments withMore = joined(arguments, {"--certs", more});
    tallow.file("late.pem", std::string("no certificate"));
    EXPECT_EQ(tallow.check(withMore).exitStatus, 3);
    tallow.file("more.pem", certs().delegate);
    expectMistake(tallow.check(withMore), "other options");
    run({"sh", "-c", "echo x >" + resume});
    expectMistake(tallow.check(arguments), "is not a file of --resume");
    run({"chmod", "666", resume});
    expectMistake(tallow.check(arguments), "others may write it");
}

TEST_F(BatchTest, RecordsWhatIsDoneWhenASignalEndsIt) {
    std::atomic<int> numAsked = 0;
    const std::string process = tallow.folder().file("process");
    const HttpServer server([&](const HttpRequest&) {
        if (++numAsked > 1) {  // the first verdict is there
            pid_t id = 0;
            std::ifstream(process) >> id;
            if (id > 0) {
                ::kill(id, SIGINT);
            }
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        return HttpReply{.body = buildResponse(goodResponse())};
    });
    const std::string resume = tallow.folder().file("resume");
    const ProcessResult ended =
        run({"sh", "-c", "echo $$ >" + process + "; exec \"$@\"", "sh", TALLOW_COMMAND, "check", "--settings",
             tallow.folder().file("settings.toml"), "--trust", root, "--url", server.url(), "--jobs", "1",
             "--from-file", listOf(tallow, leaf, 2), "--resume", resume});
    EXPECT_EQ(ended.exitStatus, 130);
    EXPECT_EQ(ended.err, "tallow: interrupted; the same command continues the run\n");
    const Bytes content = readFile(resume);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2);  // the header and one verdict
}

TEST(ResumeFiles, KeepTheOrderOfTheListAndNothingThatIsOver) {
    const TempDir folder;
    const std::string path = folder.file("resume");
    const auto item = [](std::size_t line) {
        BatchItem made;
        made.line = line;
        made.number = 1;
        made.thumbprint = std::to_string(line);
        return made;
    };
    const auto add = [&](ResumeFile& file, std::size_t line, CertificateState state, const char* end) {
        file.record(item(line), state, end);
    };
    constexpr const char* kFuture = "2999-01-01T00:00:00Z";
    {
        ResumeFile file(path, "options");
        add(file, 7, CertificateState::kRevoked, kFuture);
        add(file, 3, CertificateState::kGood, kFuture);
        add(file, 5, CertificateState::kGood, "2020-01-01T00:00:00Z");
        file.save();
        add(file, 4, CertificateState::kUnknown, kFuture);
        add(file, 7, CertificateState::kGood, kFuture);  // a later verdict counts
        add(file, 9, CertificateState::kError, kFuture);
        add(file, 10, CertificateState::kGood, "");
        file.save();
    }
    ResumeFile file(path, "options");
    std::string states;
    for (std::size_t line = 1; line <= 10; ++line) {
        const auto state = file.recorded(item(line));
        states += state ? nameOf(*state)[0] : '-';
    }
    EXPECT_EQ(states, "--gu--g---");
    const Bytes content = readFile(path);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4);
    // Replaced during the run, by another user or with a clock that was ahead, it does not count either.
    const auto isSaved = [&file] {
        try {
            file.save();
        } catch (const InputError&) {
            return false;
        }
        return true;
    };
    EXPECT_TRUE(isSaved());
    run({"sed", "-i", "1s/\"time\":\"2/\"time\":\"3/", path});
    EXPECT_FALSE(isSaved());
    run({"sed", "-i", "1s/\"time\":\"3/\"time\":\"2/", path});
    run({"chmod", "o+w", path});
    EXPECT_FALSE(isSaved());
}

TEST_F(BatchTest, RecordsAVerdictAsLongAsItsResponseIsAccepted) {
    const std::string list = tallow.file("list", leaf + "\nmissing.pem\n");
    const auto endOf = [&](const ResponseSpec& spec, const Arguments& arguments) {
        const HttpServer server = serverOf(spec);
        const std::string resume = tallow.folder().file("resume");
        ::unlink(resume.c_str());
        tallow.check(joined({"--url", server.url(), "--from-file", list, "--resume", resume}, arguments));
        const Bytes content = readFile(resume);
        std::string end(content.begin(), content.end());
        end.erase(0, end.find("\"end\":\"") + 7);
        std::erase_if(end, [](unsigned char c) { return std::isdigit(c) == 0; });
        EXPECT_GT(end, generalizedTimeText(0));
        return end;
    };
    ResponseSpec spec = goodResponse();
    spec.entries[0].nextUpdate = generalizedTimeText(86400);
    EXPECT_GT(endOf(spec, {}), generalizedTimeText(80000));
    EXPECT_LT(endOf(spec, {"--max-age", "2h"}), generalizedTimeText(7300));
    // No longer than the certificate of its signer.
    CertificateSpec shortLived{.commonName = "responder", .extendedKeyUsage = "OCSPSigning"};
    shortLived.ocspNoCheck = true;
    shortLived.notAfterSeconds = 3600;
    spec.signer = issue(certs().root, shortLived);
    EXPECT_LT(endOf(spec, {}), generalizedTimeText(3700));
}

TEST_F(BatchTest, MakesFewerChecksAtATimeWhenFewFilesMayBeOpen) {
    const ProcessResult few =
        run({"sh", "-c",
             "ulimit -n 24; exec " + std::string(TALLOW_COMMAND) + " check --jobs 64 --per-host 64 --settings " +
                 tallow.folder().file("settings.toml") + " --trust " + root + " --url " + responderUrl() +
                 " --from-file " + listOf(tallow, leaf, 60)});
    EXPECT_EQ(few.exitStatus, 0);
    EXPECT_THAT(few.err, AllOf(HasSubstr("--jobs: only 2 at a time, since at most 24 files"), HasSubstr("60 good")));
}

TEST_F(BatchTest, AsksAboutSeveralCertificatesWhereTheResponderAnswersThat) {
    const std::string revoked = tallow.file("revoked.pem", certs().revoked);
    const std::string unknown = tallow.file("unknown.pem", certs().unknown);
    const std::string list = tallow.file("list", leaf + '\n' + revoked + '\n' + unknown + '\n' + leaf + '\n');
    const Arguments arguments{"--jsonl",     "--jobs", "1",        "--bundle", "9",
                              "--from-file", list,     "--issuer", root,       "--url"};
    const ProcessResult bundled = tallow.check(joined(arguments, {responderUrl()}));
    EXPECT_EQ(bundled.exitStatus, 1);
    EXPECT_THAT(bundled.err, testing::StartsWith("4 checked: 2 good, 1 revoked, 1 unknown, 0 without answer"));
    // Only the first has a request of its own.
    EXPECT_EQ(bundled.out.find("certID"), bundled.out.rfind("certID"));
    EXPECT_EQ(validateJson({tallow.file("out.jsonl", bundled.out)}).exitStatus, 0);

    // A response without the nonce, which could be an old one, does not count for several.
    const HttpServer server = serverOf(goodResponse());
    const std::string same = listOf(tallow, leaf, 12);
    const ProcessResult single =
        tallow.check({"--url", server.url(), "--jobs", "1", "--bundle", "4", "--from-file", same, "--issuer", root});
    EXPECT_EQ(single.exitStatus, 0);
    EXPECT_EQ(numLines(single.err), 2U) << single.err;
    EXPECT_THAT(single.err, HasSubstr("does not answer requests for several certificates"));
    EXPECT_EQ(server.requests().size(), 13U);
}

TEST_F(BatchTest, AsksAboutIdentifiersAndRecordsThem) {
    const CertIdSpec id = certIdOf(certs().good, certs().root, kSha256Oid);
    const auto lineOf = [&](const std::string& hash, const std::string& serial) {
        return R"({"hash":")" + hash + R"(","issuerNameHash":")" + toHex(id.issuerNameHash) + R"(","issuerKeyHash":")" +
               toHex(id.issuerKeyHash) + R"(","serial":")" + serial + R"(","issuer":")" + root + R"(","url":")" +
               responderUrl() + "\"}\n";
    };
    const std::string serial = toHex(id.serial);
    const std::string list = tallow.file("list", lineOf("SHA-256", serial) + lineOf("sha256", "00" + serial) +
                                                     lineOf("md4", serial) + lineOf("sha256", "x"));
    const Arguments arguments{"--from-file", list, "--resume", tallow.folder().file("resume")};
    const ProcessResult first = tallow.check(arguments);
    EXPECT_THAT(first.err, AllOf(HasSubstr("4 checked: 2 good, 0 revoked, 0 unknown, 2 without answer"),
                                 HasSubstr("list:3: reading the line: has no known \"hash\""),
                                 HasSubstr("list:4: reading the line: is no identifier")));
    EXPECT_THAT(tallow.check(arguments).err, HasSubstr("4 checked (2 of them before): 2 good"));
    // The same line for another number is asked about.
    tallow.file("list", lineOf("sha256", toHex(certIdOf(certs().revoked, certs().root).serial)));
    EXPECT_THAT(tallow.check(arguments).err, HasSubstr("1 checked: 0 good, 1 revoked"));
}

TEST_F(BatchTest, WaitsForNoFileThatAListNames) {
    const std::string pipe = tallow.folder().file("pipe");
    ASSERT_EQ(run({"mkfifo", pipe}).exitStatus, 0);
    std::atomic<bool> hasReader{false};
    std::jthread writer([&] {
        ::close(::open(pipe.c_str(), O_WRONLY));
        hasReader = true;
    });
    // The log of the kernel says that it is a regular file; only root may open it.
    const std::string issuer = "{\"certificate\": \"" + leaf + "\", \"issuer\": \"" + pipe + "\"}";
    const std::string list = tallow.file("list", pipe + "\n/dev/zero\n/proc/kmsg\n" + issuer + '\n');
    const ProcessResult result = tallow.check({"--from-file", list, "--resume", tallow.folder().file("resume")});
    EXPECT_FALSE(hasReader) << "no writer of a pipe may go on for what is no certificate";
    const int bothEnds = ::open(pipe.c_str(), O_RDWR);
    writer.join();
    ::close(bothEnds);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_THAT(result.err, AllOf(HasSubstr("pipe: reading the certificate: is not a regular file; name one"),
                                  HasSubstr("/dev/zero: reading the certificate: is not a regular file; name one"),
                                  HasSubstr("its issuer: "),
                                  HasSubstr("4 checked: 0 good, 0 revoked, 0 unknown, 4 without answer")));
    if (std::ifstream("/proc/kmsg")) {
        EXPECT_THAT(result.err, HasSubstr("/proc/kmsg: reading the certificate: is not a regular file; name one"));
        EXPECT_THAT(Command::plain({"settings", "--settings", "/proc/kmsg"}).err, HasSubstr("is no regular file"));
        EXPECT_THAT(Command::plain({"show", "/proc/kmsg"}).err, HasSubstr("is not a regular file"));
    }
}

TEST_F(BatchTest, EndsWhenItIsToldToWhateverItReads) {
    // The list is a pipe that stays open and silent, and the output is full.
    const std::string pipe = tallow.folder().file("pipe");
    const ProcessResult full =
        run({"sh", "-c",
             "mkfifo " + pipe + "; exec 9<>" + pipe + "; cat " + listOf(tallow, leaf, 1) + " >&9; exec " +
                 TALLOW_COMMAND + " check --settings " + tallow.folder().file("settings.toml") + " --trust " + root +
                 " --url " + responderUrl() + " --from-file " + pipe + " >/dev/full"});
    EXPECT_EQ(full.exitStatus, 3);
    // The file of an item: a signal ends the run in the same way.
    struct Ended {};
    CheckOptions options;
    options.settings = tallow.folder().file("settings.toml");
    options.batch.list = listOf(tallow, leaf, 1);
    const RunInputs inputs(options);
    ItemSource source(options, inputs, [] { throw Ended(); });
    EXPECT_THROW(static_cast<void>(source.next()), Ended);
}

TEST_F(BatchTest, CountsARecordedVerdictOnlyWithTheSameSettingsAndStores) {
    const std::string list = tallow.file("list", leaf + "\nmissing.pem\n");
    const std::string resume = tallow.folder().file("resume"), settings = tallow.folder().file("settings.toml");
    const Arguments arguments{"--url", responderUrl(), "--from-file", list, "--resume", resume};
    const auto expectKept = [&] { EXPECT_THAT(tallow.check(arguments).err, HasSubstr("(1 of them before)")); };
    const auto expectNew = [&] {
        expectMistake(tallow.check(arguments), "other options, settings or stores");
        ::unlink(resume.c_str());
        EXPECT_THAT(tallow.check(arguments).err, HasSubstr("2 checked: 1 good"));
    };
    EXPECT_THAT(tallow.check(arguments).err, HasSubstr("2 checked: 1 good"));
    run({"sh", "-c", "printf '# a comment\nconnect_timeout_ms = 4000\n' >>" + settings});
    expectKept();
    run({"sh", "-c", "echo max_crl_age = 99999 >>" + settings});
    expectNew();
    // A root, an issuer and a CRL; the name of a file means nothing.
    for (const auto& [store, file] : {std::pair{"ROOT", tallow.file("a.pem", rootCa("another"))},
                                      std::pair{"CA", tallow.file("b.pem", certs().delegate)},
                                      std::pair{"CA", tallow.file("c.crl", makeCrl(certs().root, {}))}}) {
        ASSERT_EQ(tallow.with({"store", "add", store, file}).exitStatus, 0);
        expectNew();
    }
    ASSERT_EQ(run({"sh", "-c", "cd " + tallow.folder().file("user/ROOT") + " && mv *.der x.der"}).exitStatus, 0);
    expectKept();
    // A link could lead to verdicts about something else.
    ASSERT_EQ(run({"sh", "-c", "cd " + tallow.folder().path().string() + " && mv resume real && ln -s real resume"})
                  .exitStatus,
              0);
    expectMistake(tallow.check(arguments), "is not a regular file");
}

TEST(InputFiles, RepeatLongLabelsInShort) {
    const TempDir folder;
    const std::string label(5000, 'A');
    const std::string text = "-----BEGIN " + label + "-----\nAAAA\n-----END " + label + "-----\n";
    const std::string path = folder.write("long.pem", text);
    for (const bool isMessage : {false, true}) {
        try {
            isMessage ? static_cast<void>(readMessage(path)) : static_cast<void>(readCertificates(path));
            ADD_FAILURE();
        } catch (const InputError& mistake) {
            EXPECT_THAT(mistake.reason(), HasSubstr("AAA...\""));
            EXPECT_LT(mistake.reason().size(), 300U);
        }
    }
}

TEST_F(BatchTest, RejectsWhatDoesNotGoWithAList) {
    const std::string list = listOf(tallow, leaf, 1);
    const std::string empty = tallow.file("empty", std::string("# nothing\n"));
    for (const Mistake& row : {
             Mistake{{"--from-file", list, leaf}, "CERT and --from-file exclude each other"},
             Mistake{{"--from-file", list, "--connect", "localhost"}, "--connect and --from-file"},
             Mistake{{"--from-file", list, "--json"}, "use --jsonl"},
             Mistake{{"--from-file", list, "--save-response", "x"}, "go with one certificate"},
             Mistake{{"--from-file", list, "--jobs", "0"}, "a whole number from 1 to 256"},
             Mistake{{"--from-file", list, "--bundle", "5", "--no-nonce"}, "--bundle and --nonce off"},
             Mistake{{"--from-file", list, "--resume", "/proc/x"}, "/proc/x: cannot be written"},
             Mistake{{"--from-file", list, "--resume", "-"}, "--resume needs a file"},
             Mistake{{"--from-file", list, "--metrics", list}, "list would be read and then replaced"},
             Mistake{{"--jobs", "2", leaf}, "--from-file"},
             Mistake{{"--from-file", "missing"}, "missing: cannot be opened"},
             Mistake{{"--from-file", empty}, "names no certificate"},
             Mistake{{"--from-file", "/"}, "is a directory"},
         }) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        expectMistake(tallow.check(row.arguments), row.words);
    }
}

TEST(ListLines, AreReadStrictly) {
    struct Row {
        std::string text;
        const char* words;
    };
    for (const Row& row :
         {Row{"{\"certificate\":\"a\",\"url\":\"ftp://a/\"}", "no http or https address"},
          Row{"{\"certificate\":\"a\",\"url\":\"https://b@#h\"}", "no http or https address"},
          Row{"{\"certifcate\":1}", "did you mean certificate?"},
          Row{"{\"url\":\"http://a/\"}", "names no certificate"},
          Row{"{\"certificate\":\"a\",\"certificate\":\"b\"}", "twice"},
          Row{"{\"certificate\":[[[[\"a\"]]]]}", "a list"}, Row{"{\"certificate\":\"a\"", "malformed"},
          Row{"{\"certificate\":\"a\\u0000b\"}", "octet 0"}, Row{"{\"xyzzy\":\"a\"}", "issuerNameHash"},
          Row{'/' + std::string(5000, 'a'), "the line is neither"},
          Row{"{\"certificate\":\"a\",\"issuer\":\"/" + std::string(5000, 'a') + "\"}", "\"issuer\" is neither"},
          Row{"{\"" + std::string(5000, 'a') + "\":\"a\"}", "more than 64 octets"}}) {
        try {
            static_cast<void>(entryOf({5, row.text, ""}, "list"));
            ADD_FAILURE() << row.text;
        } catch (const InputError& mistake) {
            EXPECT_THAT(mistake.what(), AllOf(HasSubstr("list:5: "), HasSubstr(row.words)));
            EXPECT_LT(mistake.reason().size(), 300U) << row.words;
        }
    }
    EXPECT_EQ(entryOf({1, "http://user:secret@host/a.pem", ""}, "list").name, "http://***@host/a.pem");
    EXPECT_EQ(entryOf({1, R"({"certificate":"a","name":"HTTP:user:secret@host"})", ""}, "list").name, "HTTP:***@host");
    EXPECT_EQ(entryOf({1, "user@example.org.pem", ""}, "list").name, "user@example.org.pem");
}

TEST(ResponderHosts, AreComparedWithTheirPort) {
    EXPECT_EQ(hostOf("HTTP://user:p@OCSP.Example/a@b"), "ocsp.example:80");
    EXPECT_EQ(hostOf("https://[::1]?x"), "[::1]:443");
    EXPECT_EQ(hostOf("http://a:81"), "a:81");
    EXPECT_EQ(hostOf("ldap://a"), "");
}

BatchItem itemOf(const std::string& label, const std::string& group, std::vector<std::string> hosts) {
    BatchItem item;
    item.label = label;
    item.group = group;
    item.hosts = std::move(hosts);
    return item;
}

TEST(WorkQueue, ChecksTheFirstOfAGroupAloneAndLetsGroupsTakeTurns) {
    WorkQueue queue(5, 2);
    for (const char* label : {"a1", "a2", "a3", "a4"}) {
        BatchItem item = itemOf(label, "a", {"x"});
        ASSERT_TRUE(queue.put(item, {}));
    }
    BatchItem other = itemOf("b1", "b", {"x", "y"});
    ASSERT_TRUE(queue.put(other, {}));
    ASSERT_FALSE(queue.put(other, std::chrono::milliseconds(1)));  // there is no room
    const std::vector<BatchItem> a1 = queue.take(3);
    const std::vector<BatchItem> b1 = queue.take(3);  // a2 waits for the end of a1
    ASSERT_EQ(a1.size() + b1.size(), 2U);
    EXPECT_EQ(a1[0].label + b1[0].label, "a1b1");
    std::vector<std::string> later;
    std::thread taker([&] {
        const std::vector<BatchItem> two = queue.take(2);                      // when a1 is done
        later = {two.at(0).label, two.at(1).label, queue.take().at(0).label};  // when b1 is, too: two ask "x"
    });
    queue.done(a1[0]);
    EXPECT_FALSE(queue.isDone({}));
    queue.done(b1[0]);
    taker.join();
    EXPECT_THAT(later, ElementsAre("a2", "a3", "a4"));
    queue.stop();
    EXPECT_TRUE(queue.take().empty());

    WorkQueue large(5, 2);  // large items need more room
    BatchItem big = itemOf("big", "a", {"x"}), small = itemOf("small", "a", {"x"});
    big.issuer.resize(std::size_t{65} << 20);
    ASSERT_TRUE(large.put(big, {}));
    EXPECT_FALSE(large.put(small, std::chrono::milliseconds(1)));
    EXPECT_EQ(large.take().size(), 1U);
    EXPECT_TRUE(large.put(small, {}));
    // Names and addresses count as well.
    small.label.resize(std::size_t{32} << 20);
    small.url.resize(std::size_t{32} << 20);
    EXPECT_TRUE(large.put(small, {}));
    EXPECT_FALSE(large.put(big, std::chrono::milliseconds(1)));
}

TEST(WorkQueue, KeepsGroupsApartWhoseTextsJoinedAreEqual) {
    const auto groupOf = [](const std::string& url, const std::string& nameHash) {
        BatchItem item;
        item.url = url;
        item.identifier = Identifier{"sha1", nameHash, "00", "01"};
        addResponder(item);
        return item.group;
    };
    EXPECT_NE(groupOf("http://a/1", "2"), groupOf("http://a/", "12"));
    EXPECT_NE(groupOf("http://a/", "2"), groupOf("http://a/", "3"));
    EXPECT_EQ(groupOf("http://a/" + std::string(2000, 'x'), "2").size(), 64U);
}

TEST(BatchTotals, AreWrittenForPeople) {
    using std::chrono::milliseconds;
    BatchTotals totals{990, 3, 2, 5};
    EXPECT_EQ(summaryOf(totals, milliseconds(41400)),
              "1,000 checked: 990 good, 3 revoked, 2 unknown, 5 without answer; 41 s");
    EXPECT_EQ(groupedNumber(1234567) + ' ' + groupedNumber(12), "1,234,567 12");
    EXPECT_EQ(durationText(milliseconds(9940)), "9.9 s");
    EXPECT_EQ(durationText(milliseconds(9960)), "10 s");
    EXPECT_EQ(durationText(milliseconds(119700)), "2 min 0 s");
    EXPECT_EQ(durationText(milliseconds(7500000)), "2 h 5 min");
    EXPECT_EQ(progressText(1200, milliseconds(4000), 0.25),
              "1,200 checked, 300 a second, 25 % of the list, about 12 s left");
    EXPECT_EQ(progressText(3, milliseconds(1000), std::nullopt), "3 checked, 3 a second");
    EXPECT_EQ((BatchTotals{1, 0, 1, 1}).exitStatus(), 3);
    EXPECT_EQ((BatchTotals{}).exitStatus(), 3);
}

}  // namespace
