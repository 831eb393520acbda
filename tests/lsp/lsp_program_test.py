#!/usr/bin/env python3
"""hextab-lsp as an editor runs it: the real program, framed messages piped
into its standard input, its standard output read back frame by frame, each
case in a folder of its own that is the root of a repository (it holds .git),
so that no hextab.toml above it is found.

  lsp_program_test.py --server "CMD" --check "CMD" [--windows] [GROUP...]

CMD may hold an emulator before the program ("wine hextab-lsp.exe"). With
--windows, files are named to the program as Wine names them (Z:), and
hextab-check's lines end in CR LF. The groups: lifecycle, diagnostics,
actions, fixall, settings, cap (all when none is named). The fixall group
takes the corpus from HEXTAB_CORPUS (status 77 without it, as ctest skips).
"""

import argparse
import json
import os
import queue
import random
import shlex
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None
WAIT = 60  # seconds for one answer: Wine starts slowly


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_frames(data):
    """Every frame of `data`, strictly: each header line ends in CR LF, each
    body is JSON of exactly its length, and nothing else is there."""
    messages = []
    at = 0
    while at < len(data):
        end = data.index(b"\r\n\r\n", at)
        header = data[at:end].decode("ascii")
        fields = dict(line.split(": ", 1) for line in header.split("\r\n"))
        length = int(fields["Content-Length"])
        body = data[end + 4 : end + 4 + length]
        assert len(body) == length, "a frame cut short"
        messages.append(json.loads(body))
        at = end + 4 + length
    return messages


# Positions as the protocol counts them: lines end at LF, CR LF or a lone CR;
# a character is a byte (utf-8) or a UTF-16 code unit (utf-16).
def line_starts(text):
    starts = [0]
    i = 0
    while i < len(text):
        if text[i : i + 2] == b"\r\n":
            i += 2
            starts.append(i)
        elif text[i : i + 1] in (b"\r", b"\n"):
            i += 1
            starts.append(i)
        else:
            i += 1
    return starts


def content_end(text, starts, line):
    end = starts[line + 1] if line + 1 < len(starts) else len(text)
    while end > starts[line] and text[end - 1 : end] in (b"\r", b"\n"):
        end -= 1
    return end


def units(piece, encoding):
    if encoding == "utf-8":
        return len(piece)
    return len(piece.decode("utf-8").encode("utf-16-le")) // 2


def position_of(text, offset, encoding):
    starts = line_starts(text)
    line = max(i for i, start in enumerate(starts) if start <= offset)
    return {"line": line, "character": units(text[starts[line] : offset], encoding)}


def offset_of(text, position, encoding):
    starts = line_starts(text)
    line = position["line"]
    if line >= len(starts):
        return len(text)
    end = content_end(text, starts, line)
    at = starts[line]
    count = 0
    while at < end and count < position["character"]:
        width = 1
        while at + width < end and (text[at + width] & 0xC0) == 0x80:
            width += 1
        count += units(text[at : at + width], encoding)
        at += width
    return at


def apply_edits(text, edits, encoding):
    spans = sorted(
        (
            offset_of(text, edit["range"]["start"], encoding),
            offset_of(text, edit["range"]["end"], encoding),
            edit["newText"].encode(),
        )
        for edit in edits
    )
    for (_, end, _), (begin, _, _) in zip(spans, spans[1:]):
        assert end <= begin, "edits that overlap"
    for begin, end, new in reversed(spans):
        text = text[:begin] + new + text[end:]
    return text


def checked_line_start(text, line):
    """Where line `line` (from 1) begins as hextab-check counts lines: at
    line feeds alone, the first line's columns after a byte order mark."""
    at = 0
    for _ in range(line - 1):
        at = text.index(b"\n", at) + 1
    if line == 1 and text.startswith(b"\xef\xbb\xbf"):
        at = 3
    return at


class Folder:
    """A repository of its own, and names of files in it as the server
    takes them."""

    def __init__(self):
        self.temp = tempfile.TemporaryDirectory(prefix="hextab-lsp-")
        self.path = self.temp.name
        os.mkdir(os.path.join(self.path, ".git"))

    def write(self, name, data):
        full = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as file:
            file.write(data.encode() if isinstance(data, str) else data)
        return full

    def uri(self, name):
        full = os.path.join(self.path, name)
        return ("file:///Z:" if ARGS.windows else "file://") + full

    def close(self):
        self.temp.cleanup()


class Client:
    """The server run as a child: messages sent, each one received kept in
    order; the server's requests for the settings answered with
    `configuration`."""

    def __init__(self, folder, encoding="utf-8", pulls=False, init_options=None,
                 configuration=None, initialize=True, refreshes=False):
        self.folder = folder
        self.encoding = encoding
        self.configuration = configuration
        self.asked = []  # the server's requests
        self.received = []
        self.pending = []  # received, not yet waited for
        self.raw = bytearray()
        self.incoming = queue.Queue()
        self.process = subprocess.Popen(
            shlex.split(ARGS.server), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=folder.path)
        self.stderr = b""
        threading.Thread(target=self._read, daemon=True).start()
        self.stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self.stderr_reader.start()
        self.next_id = 0
        if not initialize:
            return
        capabilities = {"general": {"positionEncodings": [encoding]}}
        if configuration is not None:
            capabilities["workspace"] = {"configuration": True}
        if pulls:
            capabilities["textDocument"] = {"diagnostic": {"dynamicRegistration": False}}
        if refreshes:
            capabilities.setdefault("workspace", {})["diagnostics"] = {"refreshSupport": True}
        params = {"processId": None, "rootUri": folder.uri(""), "capabilities": capabilities}
        if init_options is not None:
            params["initializationOptions"] = init_options
        self.initialized = self.request("initialize", params)
        self.notify("initialized", {})

    def _read(self):
        try:
            self._read_frames()
        finally:
            self.incoming.put(None)  # the end, or bytes that are no frame

    def _read_frames(self):
        pipe = self.process.stdout
        while True:
            line = pipe.readline()
            if not line:
                return
            self.raw += line
            if line == b"\r\n":
                continue
            assert line.endswith(b"\r\n"), line
            name, value = line.decode("ascii").rstrip("\r\n").split(": ", 1)
            assert name == "Content-Length", line
            blank = pipe.readline()
            self.raw += blank
            assert blank == b"\r\n", blank
            body = pipe.read(int(value))
            self.raw += body
            self.incoming.put(json.loads(body))

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def send(self, message):
        self.process.stdin.write(frame(message))
        self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params=None):
        self.next_id += 1
        asked = self.next_id
        message = {"jsonrpc": "2.0", "id": asked, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.wait(lambda m: m.get("id") == asked and "method" not in m)

    def wait(self, wanted):
        """The first message received that is `wanted` and was not taken by
        an earlier wait."""
        for index, message in enumerate(self.pending):
            if wanted(message):
                return self.pending.pop(index)
        while True:
            message = self.incoming.get(timeout=WAIT)
            if message is None:
                raise AssertionError("the server ended; stderr: %r" % self.stderr)
            self.received.append(message)
            if message.get("method") == "workspace/configuration" and "id" in message:
                self.asked.append(message)
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": [self.configuration]})
            if wanted(message):
                return message
            self.pending.append(message)

    def published(self, uri):
        return self.wait(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                         and m["params"]["uri"] == uri)["params"]["diagnostics"]

    def open(self, name, text, version=1):
        uri = self.folder.uri(name)
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "hextab", "version": version,
            "text": text.decode("utf-8") if isinstance(text, bytes) else text}})
        return uri

    def actions(self, uri, start, end, only=None, diagnostics=()):
        context = {"diagnostics": list(diagnostics)}
        if only is not None:
            context["only"] = only
        return self.request("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": {"start": start, "end": end},
            "context": context})["result"]

    def finish(self, shutdown=True):
        if shutdown:
            self.request("shutdown")
        self.notify("exit", None)
        self.process.stdin.close()
        status = self.process.wait(timeout=WAIT)
        self.stderr_reader.join(timeout=WAIT)
        return status


def check_json(folder, name, *options):
    run = subprocess.run(shlex.split(ARGS.check) + ["--format=json", "--isolated", *options,
                                                      os.path.join(folder.path, name)],
                         capture_output=True, cwd=folder.path)
    return [json.loads(line) for line in run.stdout.decode().splitlines() if line.strip()]


def fixed_by_check(folder, data, *options):
    path = folder.write("fixed-by-check.hex", data)
    subprocess.run(shlex.split(ARGS.check) + ["--fix", "--isolated", "-q", *options, path],
                   capture_output=True, cwd=folder.path)
    with open(path, "rb") as file:
        return file.read()


class Case(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            if client.process.poll() is None:
                client.process.kill()
                client.process.wait()
        self.folder.close()

    def client(self, **options):
        client = Client(self.folder, **options)
        self.clients.append(client)
        return client


class Lifecycle(Case):
    def test_statuses_and_nothing_but_frames_on_standard_output(self):
        cases = [("shutdown then exit", True, True, 0, b""), ("exit alone", False, True, 1, b""),
                 ("the input ends", False, False, 1,
                  b"hextab-lsp: the input ended before an exit notification\n")]
        for what, shutdown, exit_sent, status, logged in cases:
            with self.subTest(what):
                client = self.client()
                self.assertEqual(client.initialized["result"]["serverInfo"]["name"], "hextab-lsp")
                client.open("t.hex", "0a\n")
                client.published(client.folder.uri("t.hex"))
                if shutdown:
                    self.assertIsNone(client.request("shutdown")["result"])
                if exit_sent:
                    client.notify("exit", None)
                client.process.stdin.close()
                self.assertEqual(client.process.wait(timeout=WAIT), status)
                client.stderr_reader.join(timeout=WAIT)
                self.assertEqual(client.stderr.replace(b"\r\n", b"\n"), logged)
                # Standard output read to its end: frames and nothing else,
                # the answer to initialize first.
                while (message := client.incoming.get(timeout=WAIT)) is not None:
                    client.received.append(message)
                self.assertEqual(read_frames(bytes(client.raw)), client.received)
                self.assertEqual(client.received[0].get("id"), 1)
                self.assertIn("textDocument/publishDiagnostics",
                              [m.get("method") for m in client.received])

    def test_version_is_the_other_programs_and_help(self):
        server = subprocess.run(shlex.split(ARGS.server) + ["--version"], capture_output=True)
        check = subprocess.run(shlex.split(ARGS.check) + ["--version"], capture_output=True)
        self.assertEqual(server.returncode, 0)
        self.assertEqual(server.stdout.split()[0], b"hextab-lsp")
        self.assertEqual(server.stdout.split()[1:], check.stdout.split()[1:])
        helped = subprocess.run(shlex.split(ARGS.server) + ["--help"], capture_output=True)
        self.assertEqual(helped.returncode, 0)
        self.assertTrue(helped.stdout.startswith(b"Usage: hextab-lsp"))
        wrong = subprocess.run(shlex.split(ARGS.server) + ["--stdio-please"], capture_output=True)
        self.assertEqual((wrong.returncode, wrong.stdout), (2, b""))
        self.assertIn(b"--stdio-please", wrong.stderr)

    def test_raw_line_ends_in_a_body_count_as_its_bytes(self):
        # A body whose JSON has CR LF between its tokens, then a request: a
        # standard input that turned CR LF into LF would misread the second.
        client = self.client(initialize=False)
        body = b'{"jsonrpc": "2.0",\r\n"id": 1,\r\n"method": "initialize",\r\n"params": {}}'
        client.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        client.process.stdin.write(frame({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}))
        client.process.stdin.flush()
        self.assertIn("capabilities", client.wait(lambda m: m.get("id") == 1)["result"])
        self.assertIsNone(client.wait(lambda m: m.get("id") == 2)["result"])
        self.assertEqual(client.finish(shutdown=False), 0)
        read_frames(bytes(client.raw))


TABLE = "0a 1B\n0A,0B\nAB CD\n\t0x1f 2C\n"


class Diagnostics(Case):
    def test_published_findings_are_hextab_checks(self):
        self.folder.write("t.hex", TABLE)
        expected = [f for f in check_json(self.folder, "t.hex") if f["type"] == "finding"]
        for encoding in ("utf-8", "utf-16"):
            with self.subTest(encoding):
                client = self.client(encoding=encoding)
                got = client.published(client.open("t.hex", TABLE))
                text = TABLE.encode()
                self.assertEqual([(d["code"], d["message"], d["severity"]) for d in got],
                                 [(f["code"], f["message"], 2 if f["severity"] == "warning" else 3)
                                  for f in expected])
                for diagnostic, finding in zip(got, expected):
                    start = checked_line_start(text, finding["line"]) + finding["column"] - 1
                    self.assertEqual(diagnostic["range"]["start"],
                                     position_of(text, start, encoding))
                self.assertEqual(client.finish(), 0)


def json_fix_edit(text, finding, encoding):
    fix = finding["fix"]
    begin = checked_line_start(text, finding["line"]) + fix["column"] - 1
    return {"range": {"start": position_of(text, begin, encoding),
                      "end": position_of(text, begin + fix["length"], encoding)},
            "newText": fix["text"]}


class Actions(Case):
    # Text before the findings that counts otherwise in UTF-16 than in bytes,
    # and a lone CR, which ends a line for the editor but not for the table.
    TEXT = "AB \u00e9\u00e9 CD\n0a 1b\rEF 0x2c\n12,34 5566\n"

    def test_a_quickfix_for_each_fixable_finding_in_the_range(self):
        self.folder.write("t.hex", self.TEXT)
        findings = [f for f in check_json(self.folder, "t.hex") if f["type"] == "finding"]
        text = self.TEXT.encode()
        for encoding in ("utf-8", "utf-16"):
            with self.subTest(encoding):
                client = self.client(encoding=encoding)
                uri = client.open("t.hex", self.TEXT)
                client.published(uri)
                whole = client.actions(uri, {"line": 0, "character": 0},
                                       {"line": 99, "character": 0}, only=["quickfix"])
                fixable = [f for f in findings if "fix" in f]
                self.assertGreaterEqual(len(fixable), 4)
                self.assertEqual([a["kind"] for a in whole], ["quickfix"] * len(fixable))
                for action, finding in zip(whole, fixable):
                    self.assertTrue(action["isPreferred"])
                    self.assertIn(finding["code"], action["title"])
                    self.assertEqual(action["diagnostics"][0]["code"], finding["code"])
                    self.assertEqual(action["diagnostics"][0]["message"], finding["message"])
                    self.assertEqual(action["edit"]["changes"][uri],
                                     [json_fix_edit(text, finding, encoding)])
                # A cursor on one finding: its fix alone, whatever ranges the
                # client sends back with the diagnostics.
                target = fixable[1]
                begin = checked_line_start(text, target["line"]) + target["column"]
                cursor = position_of(text, begin, encoding)
                wrong = [{"range": {"start": {"line": 7, "character": 40},
                                    "end": {"line": 7, "character": 90}},
                          "message": "x", "code": target["code"]}]
                one = client.actions(uri, cursor, cursor, diagnostics=wrong)
                self.assertEqual([a["edit"]["changes"][uri] for a in one if a["kind"] == "quickfix"],
                                 [[json_fix_edit(text, target, encoding)]])
                self.assertEqual(client.finish(), 0)

    def test_the_actions_follow_the_edits(self):
        client = self.client()
        uri = client.open("t.hex", "0a 1B\n")
        cursor = {"line": 0, "character": 0}
        self.assertEqual([a["title"] for a in client.actions(uri, cursor, cursor)],
                         ["Fix lower-case: '0a' -> '0A'", "Fix all hextab findings that have a fix"])
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": 2},
            "contentChanges": [{"range": {"start": cursor, "end": {"line": 0, "character": 2}},
                                "text": "1c"}]})
        quick, fix_all = client.actions(uri, cursor, cursor)
        self.assertEqual(quick["edit"]["changes"][uri],
                         [{"range": {"start": cursor, "end": {"line": 0, "character": 2}},
                           "newText": "1C"}])
        self.assertEqual(apply_edits(b"1c 1B\n", fix_all["edit"]["changes"][uri], "utf-8"),
                         b"1C 1B\n")
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        client.open("t.hex", "AB\n")
        self.assertEqual(client.actions(uri, cursor, cursor), [])
        self.assertEqual(client.finish(), 0)

    def test_words_choose_the_fix_of_a_run(self):
        self.folder.write("t.hex", "0a0b0c0d\n")
        findings = check_json(self.folder, "t.hex", "--words=big")
        client = self.client(init_options={"words": "big"})
        uri = client.open("t.hex", "0a0b0c0d\n")
        cursor = {"line": 0, "character": 1}
        actions = client.actions(uri, cursor, cursor, only=["quickfix"])
        self.assertEqual([a["edit"]["changes"][uri][0]["newText"] for a in actions],
                         [findings[0]["fix"]["text"]])
        self.assertEqual(actions[0]["edit"]["changes"][uri][0]["newText"], "0A 0B 0C 0D")


def random_table(rng):
    words = ["0A", "ff", "0x1f", "0X2E", "0a,1B", "12;34;", "aabbccdd", "123456", "1234", "ABC",
             "G1", "", "AB\tCD", "\u00e9", "\U0001F600", "0a0b0c", "7f,", "#", "@10", "//x"]
    lines = []
    for _ in range(rng.randint(1, 12)):
        if rng.random() < 0.1:
            lines.append(" ".join(["AB"] * rng.randint(30, 40)))
            continue
        line = " ".join(rng.choice(words) for _ in range(rng.randint(0, 8)))
        lines.append(rng.choice(["", " ", "  "]) + line)
    ends = [rng.choice(["\n", "\r\n", "\n", "\r"]) for _ in lines]
    text = "".join(line + end for line, end in zip(lines, ends))
    if rng.random() < 0.3:
        text = text.rstrip("\r\n")
    if rng.random() < 0.2:
        text = "\ufeff" + text
    return text.encode()


def corpus_tables():
    corpus = os.environ.get("HEXTAB_CORPUS", "")
    if not os.path.isdir(corpus):
        return None
    tables = []
    for name in sorted(os.listdir(corpus)):
        if name.endswith(".md") or name.startswith("."):
            continue
        with open(os.path.join(corpus, name), "rb") as file:
            data = file.read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            continue  # an editor's text is UTF-8: such a table never reaches the server as it is
        tables.append((name, data))
    return tables


class FixAll(Case):
    def fix_all(self, client, uri, only):
        actions = client.actions(uri, {"line": 0, "character": 0}, {"line": 0, "character": 0},
                                 only=only)
        return [a for a in actions if a["kind"].startswith("source.fixAll")]

    def parity(self, tables, *options, init_options=None):
        for encoding in ("utf-8", "utf-16"):
            client = self.client(encoding=encoding, init_options=init_options)
            for index, (name, data) in enumerate(tables):
                with self.subTest(table=name, encoding=encoding):
                    uri = client.open("doc%d.hex" % index, data)
                    expected = fixed_by_check(self.folder, data, *options)
                    found = self.fix_all(client, uri, ["source.fixAll.hextab"])
                    if expected == data:
                        self.assertEqual(found, [])
                        continue
                    self.assertEqual(len(found), 1)
                    self.assertEqual(found[0]["kind"], "source.fixAll.hextab")
                    edits = found[0]["edit"]["changes"][uri]
                    self.assertEqual(apply_edits(data, edits, encoding), expected)
            self.assertEqual(client.finish(), 0)

    def test_the_corpus_fixed_as_hextab_check_fixes_it(self):
        tables = corpus_tables()
        if tables is None:
            if os.environ.get("HEXTAB_REQUIRE_CORPUS") == "1":
                self.fail("HEXTAB_CORPUS names no folder")
            self.skipTest("no corpus")
        self.assertTrue(tables)
        self.parity(tables)

    def test_random_tables_fixed_as_hextab_check_fixes_them(self):
        rng = random.Random(20270101)
        tables = [("random %d" % i, random_table(rng)) for i in range(40)]
        self.assertTrue(any(fixed_by_check(self.folder, data) != data for _, data in tables))
        self.parity(tables)
        self.parity(tables[:15], "--words=little", init_options={"words": "little"})

    def test_the_kind_asked_for(self):
        client = self.client()
        uri = client.open("t.hex", "0a\n")
        self.assertEqual([a["kind"] for a in self.fix_all(client, uri, ["source.fixAll"])],
                         ["source.fixAll"])
        self.assertEqual([a["kind"] for a in self.fix_all(client, uri, ["source"])],
                         ["source.fixAll.hextab"])
        self.assertEqual(self.fix_all(client, uri, ["quickfix"]), [])
        self.assertEqual(client.finish(), 0)


class Settings(Case):
    TEXT = "0a 1B\nAB,CD\nEF\n"

    def codes(self, diagnostics):
        return [d.get("code") for d in diagnostics]

    def test_the_layers_in_order(self):
        # hextab.toml, then initializationOptions, then the workspace's.
        self.folder.write("hextab.toml", 'ignore = ["comma"]\nexpect-bytes = 9\n')
        cases = [
            ("hextab.toml", None, None, ["lower-case", "expect-bytes"], "9 expected"),
            ("initializationOptions over it", {"expect-bytes": 7}, None,
             ["lower-case", "expect-bytes"], "7 expected"),
            ("isolated", {"isolated": True}, None, ["lower-case", "comma"], None),
            ("the workspace's over both", {"expect-bytes": 7},
             {"expect-bytes": 3, "select": ["comma", "expect-bytes"]}, ["comma", "expect-bytes"],
             "3 expected"),
        ]
        for what, init, workspace, codes, expected in cases:
            with self.subTest(what):
                client = self.client(init_options=init, configuration=workspace)
                uri = client.open("t.hex", self.TEXT)
                if workspace is not None:
                    client.wait(lambda m: m.get("method") == "workspace/configuration")
                    self.assertEqual(client.asked[0]["params"]["items"], [{"section": "hextab"}])
                    got = client.published(uri)
                    while self.codes(got) != codes:  # the first may come before the answer
                        got = client.published(uri)
                else:
                    got = client.published(uri)
                self.assertEqual(self.codes(got), codes)
                messages = [d["message"] for d in got if d["code"] == "expect-bytes"]
                if expected:
                    self.assertTrue(messages[0].endswith(expected), messages)
                self.assertEqual(client.finish(), 0)

    def test_a_change_of_settings_sends_the_diagnostics_again(self):
        client = self.client(configuration={})
        client.wait(lambda m: m.get("method") == "workspace/configuration")
        uri = client.open("t.hex", self.TEXT)
        self.assertEqual(self.codes(client.published(uri)), ["lower-case", "comma"])
        client.configuration = {"ignore": ["lower-case"]}
        client.notify("workspace/didChangeConfiguration", {"settings": None})
        self.assertEqual(self.codes(client.published(uri)), ["comma"])
        self.assertEqual(len(client.asked), 2)
        # hextab.toml written meanwhile, read again when the client says so.
        self.folder.write("hextab.toml", 'expect-bytes = 1\n')
        client.notify("workspace/didChangeWatchedFiles",
                      {"changes": [{"uri": self.folder.uri("hextab.toml"), "type": 1}]})
        self.assertEqual(self.codes(client.published(uri)), ["comma", "expect-bytes"])
        self.assertEqual(client.finish(), 0)

    def test_a_client_that_pulls_is_asked_to_pull_again(self):
        client = self.client(configuration={}, pulls=True, refreshes=True)
        refresh = lambda m: m.get("method") == "workspace/diagnostic/refresh"
        client.wait(lambda m: m.get("method") == "workspace/configuration")
        client.wait(refresh)  # once the settings are answered
        uri = client.open("t.hex", self.TEXT)
        pull = {"textDocument": {"uri": uri}}
        first = client.request("textDocument/diagnostic", pull)["result"]
        self.assertEqual(self.codes(first["items"]), ["lower-case", "comma"])
        client.configuration = {"select": ["comma"]}
        client.notify("workspace/didChangeConfiguration", {"settings": None})
        client.wait(refresh)
        self.assertEqual(len(client.asked), 2)
        self.assertLess(client.received.index(client.asked[1]),
                        max(i for i, m in enumerate(client.received) if refresh(m)))
        again = client.request("textDocument/diagnostic",
                               dict(pull, previousResultId=first["resultId"]))["result"]
        self.assertEqual((again["kind"], self.codes(again["items"])), ("full", ["comma"]))
        self.assertNotEqual(again["resultId"], first["resultId"])
        self.assertEqual(client.finish(), 0)

    def test_a_bad_layer_is_told_and_the_defaults_taken(self):
        cases = [
            ("hextab.toml", 'wrods = "big"\n', None, "unknown key 'wrods'"),
            ("a code", None, {"ignore": ["lower-cas"]}, "unknown code 'lower-cas'"),
            ("a type", None, {"expect-bytes": "many"}, "'expect-bytes' takes a number of bytes"),
            ("max-diagnostics", None, {"max-diagnostics": -1}, "max-diagnostics"),
        ]
        for what, toml, init, told in cases:
            with self.subTest(what):
                if toml is not None:
                    self.folder.write("hextab.toml", toml)
                client = self.client(init_options=init)
                uri = client.open("t.hex", self.TEXT)
                shown = client.wait(lambda m: m.get("method") == "window/showMessage")
                self.assertEqual(shown["params"]["type"], 1)
                self.assertIn(told, shown["params"]["message"])
                while True:
                    got = client.published(uri)
                    if self.codes(got) == ["lower-case", "comma"]:
                        break
                self.assertEqual(client.finish(), 0)
                self.assertIn(told.encode(), client.stderr)
                if toml is not None:
                    os.remove(os.path.join(self.folder.path, "hextab.toml"))

    def test_per_file_sections_of_hextab_toml(self):
        self.folder.write("hextab.toml",
                          '[[per-file]]\nfiles = ["spd/*.hex"]\nignore = ["lower-case"]\n')
        client = self.client()
        self.assertEqual(self.codes(client.published(client.open("spd/a.hex", self.TEXT))),
                         ["comma"])
        self.assertEqual(self.codes(client.published(client.open("b.hex", self.TEXT))),
                         ["lower-case", "comma"])
        self.assertEqual(client.finish(), 0)


class Cap(Case):
    def test_at_most_max_diagnostics_then_how_many_more(self):
        cases = [(None, 1005, 1000), ({"max-diagnostics": 5}, 12, 5),
                 ({"max-diagnostics": 12}, 12, 12), ({"max-diagnostics": 0}, 3, 0)]
        for options, findings, shown in cases:
            for pulls in (False, True):
                with self.subTest(options=options, findings=findings, pulls=pulls):
                    text = "0a\n" * findings
                    client = self.client(init_options=options, pulls=pulls)
                    uri = client.open("t.hex", text)
                    if pulls:
                        got = client.request("textDocument/diagnostic",
                                             {"textDocument": {"uri": uri}})["result"]["items"]
                    else:
                        got = client.published(uri)
                    self.assertEqual(self.count(got, "lower-case"), shown)
                    more = [d for d in got if "code" not in d]
                    if shown == findings:
                        self.assertEqual(len(got), findings)
                        self.assertEqual(more, [])
                    else:
                        self.assertEqual(len(got), shown + 1)
                        self.assertEqual(more[0]["severity"], 3)
                        self.assertTrue(more[0]["message"].startswith(
                            "{:,} more findings".format(findings - shown)), more[0])
                        line = shown - 1 if shown else 0
                        self.assertEqual(more[0]["range"]["start"]["line"], line)
                    self.assertEqual(client.finish(), 0)

    def count(self, diagnostics, code):
        return sum(1 for d in diagnostics if d.get("code") == code)


GROUPS = {"lifecycle": Lifecycle, "diagnostics": Diagnostics, "actions": Actions,
          "fixall": FixAll, "settings": Settings, "cap": Cap}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("groups", nargs="*")
    ARGS, rest = parser.parse_known_args()
    suite = unittest.TestSuite()
    for group in ARGS.groups or GROUPS:
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[group]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
