"""Redirects: loops, chains, targets that must not be followed, and those that must."""
from row import (BAD_ANSWER, BODY, GOOD, HANG, HEAD, LENGTH, LOST, PRIVATE, REDIRECT, STATUS, TIMEOUT, UNREACHED, Row,
                 forever, grouped, honest, play, says)
from server import tls_context


def to(target, status=302, *more):
    """Redirects each request to `target`, with a valid response as the body."""
    head = f"HTTP/1.1 {status} X\r\nLocation: {target}\r\n" + LENGTH + "".join(more) + "\r\n"
    return says(head, BODY)


def hops(number, target="/"):
    """Redirects so many requests, and answers the next one."""
    def serve(connection):
        while True:
            connection.read_request()
            is_over = connection.server.requests % (number + 1) == 0
            play(connection, [HEAD if is_over else f"HTTP/1.1 302 X\r\nLocation: {target}\r\n" + LENGTH + "\r\n", BODY],
                 connection.answer())
    return serve


def https_server(pki):
    return tls_context(pki.tls_server)


GOOD_ELSEWHERE = {"there": Row("target", honest, GOOD)}

REFUSED = [
    Row("redirects to itself", to("/"), REDIRECT, "more than 3 redirects"),
    Row("redirects to itself over one connection", hops(10), REDIRECT, "max_redirects"),
    Row("redirects back and forth", to("{there}/"), REDIRECT, "more than 3", others={"there": Row("", to("{self}/"),
        GOOD)}),
    Row("redirects four times", hops(4), REDIRECT, "more than 3"),
    Row("redirects to ever longer addresses", lambda c: to(f"/{'x' * 50 * (c.server.requests + 1)}")(c), REDIRECT),
    Row("wants a GET", to("{there}/", 303), REDIRECT, "wants a GET", others=GOOD_ELSEWHERE),
    Row("redirects without a target", says("HTTP/1.1 302 X\r\n" + LENGTH + "\r\n", BODY), STATUS, "302", http=302),
    Row("redirects with 308 without a target", says("HTTP/1.1 308 X\r\n" + LENGTH + "\r\n", BODY), STATUS, "308",
        http=308),
    Row("redirects to an empty address", to(""), STATUS, "302", http=302),
    Row("lets choose with 300", to("{there}/", 300), STATUS, "300", http=300, others=GOOD_ELSEWHERE),
    Row("says 304 with a target", to("{there}/", 304), STATUS, "304", http=304, others=GOOD_ELSEWHERE),
    Row("says 305 with a proxy", to("{there}/", 305), STATUS, "305", http=305, others=GOOD_ELSEWHERE),
    Row("says 201 with a target", to("{there}/", 201), STATUS, "201", http=201, others=GOOD_ELSEWHERE),
    Row("says 200 with a target", says("HTTP/1.1 200 X\r\nLocation: {there}/\r\nContent-Length: 0\r\n\r\n"),
        "Asn1Error", "empty", step="decoding", others=GOOD_ELSEWHERE),
    Row("redirects from https to http", to("{there}/"), REDIRECT, "from https to http", tls=https_server,
        others=GOOD_ELSEWHERE),
    Row("redirects from https to http by //", to("http://127.0.0.1:{there_port}/", 308), REDIRECT, "from https to http",
        tls=https_server, others=GOOD_ELSEWHERE),
    Row("redirects with a login", to("http://name:secret@127.0.0.1:{there_port}/"), REDIRECT, "contains a login",
        others=GOOD_ELSEWHERE),
    Row("redirects with an empty login", to("http://:@127.0.0.1:{self_port}/"), REDIRECT),
    Row("redirects to a closed port", to("http://127.0.0.1:1/"), UNREACHED, "refused"),
    Row("redirects to a silent server", to("{there}/"), TIMEOUT, others={"there": Row("", says(HANG), GOOD)}),
    Row("redirects to a server that closes", to("{there}/"), LOST, others={"there": Row("", says(), GOOD)}),
    Row("redirects each 400 ms", lambda c: (c.read_request(), c.pause(0.4),
                                            play(c, ["HTTP/1.1 302 X\r\nLocation: /\r\nContent-Length: 0\r\n\r\n"],
                                                 b"")),
        TIMEOUT),
    Row("sends an endless body with a redirect", says("HTTP/1.1 302 X\r\nLocation: {there}/\r\n\r\n",
                                                      forever(b"x" * 4096)),
        BAD_ANSWER, "max_response_bytes", others=GOOD_ELSEWHERE),
    Row("sends no end of the redirect", says("HTTP/1.1 302 X\r\nLocation: {there}/\r\nContent-Length: 9\r\n\r\n", HANG),
        TIMEOUT, others=GOOD_ELSEWHERE),
    Row("cuts the redirect", says("HTTP/1.1 302 X\r\nLocation: {there}/\r\nContent-Length: 9\r\n\r\n"), LOST,
        others=GOOD_ELSEWHERE),
    Row("redirects to a denied address", to("http://127.0.0.1:1/denied"), "AddressRefused",
        policy={"DeniedOCSPs": ["http://127.0.0.1:1/denied"]}),
    Row("redirects to a denied address in another spelling", to("HTTP://127.0.0.1:1/x/../denied"), "AddressRefused",
        policy={"DeniedOCSPs": ["http://127.0.0.1:1/denied"]}),
] + [
    Row(f"redirects to {target[:40]!r}", to(target), REDIRECT, others=GOOD_ELSEWHERE)
    for target in ("ftp://127.0.0.1:{there_port}/", "file:///etc/hostname", "ldap://127.0.0.1:{there_port}/",
                   "gopher://127.0.0.1:{there_port}/_GET", "dict://127.0.0.1:{there_port}/", "data:text/plain,good",
                   "javascript:alert(1)", "mailto:a@example", "ws://127.0.0.1:{there_port}/", "unix:///run/x",
                   "http://", "http://[::1", "http://127.0.0.1:99999/", "http://127.0.0.1:-1/",
                   "http://127.0.0.1 :{there_port}/", "http://%31%32%37.0.0.1%2F:{there_port}/", "http://a%00b/",
                   "http://user@127.0.0.1:{there_port}@127.0.0.1/")
] + [
    Row(f"redirects to {target}", to(target), PRIVATE)
    for target in ("http://169.254.169.254/latest/", "http://0.0.0.0/", "http://224.0.0.1/", "http://255.255.255.255/",
                   "http://240.0.0.1/", "http://2852039166/", "http://0xA9FEA9FE/", "http://0251.0376.0251.0376/",
                   "http://169.16689662/", "http://[fe80::1]/", "http://[::]/", "http://[ff02::1]/",
                   "http://[::ffff:169.254.169.254]/", "http://[64:ff9b::a9fe:a9fe]/", "http://[2002:a9fe:a9fe::]/")
] + [
    Row(f"redirects to {target} where that is refused", to(target), PRIVATE,
        settings={"refuse_private_addresses": True},
        others={"there": Row("", honest, GOOD), "six": Row("", honest, GOOD, host="::1")})
    for target in ("http://127.0.0.1:{there_port}/", "http://localhost:{there_port}/", "http://127.1:{there_port}/",
                   "http://2130706433:{there_port}/", "http://[::1]:{six_port}/",
                       "http://[::ffff:127.0.0.1]:{there_port}/",
                   "http://10.0.0.1/", "http://192.168.0.1/", "http://172.16.0.1/", "http://100.64.0.1/",
                   "http://[fd00::1]/")
]

ACCEPTED = [
    Row(f"redirects with {status}", to("{there}/x", status), GOOD, others=GOOD_ELSEWHERE) for status in (301, 302, 307,
        308)
] + [
    Row("redirects three times", hops(3), GOOD, connections=1),
    Row("redirects to a path", hops(1, "/other?a=b"), GOOD),
    Row("redirects to a relative path", hops(1, "other"), GOOD),
    Row("redirects to a query", hops(1, "?a=b"), GOOD),
    Row("redirects to another host of the same scheme", to("//127.0.0.1:{there_port}/x"), GOOD, others=GOOD_ELSEWHERE),
    Row("redirects to https", to("{there}/"), GOOD, others={"there": Row("", honest, GOOD, tls=https_server)}),
    Row("redirects to IPv6", to("{there}/"), GOOD, others={"there": Row("", honest, GOOD, host="::1")}),
    Row("redirects to IPv6 with a zone", to("http://[::1%25lo]:{there_port}/"), GOOD,
        others={"there": Row("", honest, GOOD, host="::1")}),
    Row("redirects with a fragment", to("{there}/#part"), GOOD, others=GOOD_ELSEWHERE),
    Row("redirects to its own address where private ones are refused", hops(1), GOOD,
        settings={"refuse_private_addresses": True}),
]

ROWS = grouped("redirects", REFUSED + ACCEPTED)
