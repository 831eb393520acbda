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
takes the corpus from HEXTAB_CORPUS: without it that case is skipped, or
fails when HEXTAB_REQUIRE_CORPUS=1. The helpers are in lsp_client.py.
"""

import argparse
import os
import random
import shlex
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import lsp_client  # noqa: E402
from lsp_client import (  # noqa: E402
    WAIT, Client, Folder, apply_edits, check_json, checked_line_start, fixed_by_check, frame,
    position_of, read_frames)

ARGS = None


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

    def test_unsafe_fixes_only_with_unsafe_fixes(self):
        tables = [("comments", b"# 12\n0a 1b  // magic 1.12\n@00000000\nEE ; x\n"),
                  ("image", b"@00000000\r\n0a 1B\r\n@00000002\r\nCD\r\n")]
        self.parity(tables)
        self.parity(tables, "--unsafe-fixes", init_options={"unsafe-fixes": True})

    def test_the_fix_of_all_follows_a_change_of_unsafe_fixes(self):
        # The settings change with no edit between: the fix of all kept
        # for the text must not outlive the settings it was made with.
        data = b"0a 1b  // magic\n# 12\n"
        client = self.client(configuration={})
        client.wait(lambda m: m.get("method") == "workspace/configuration")
        uri = client.open("t.hex", data)
        client.published(uri)
        for unsafe, options in ((False, ()), (True, ("--unsafe-fixes",)), (False, ())):
            with self.subTest(unsafe=unsafe):
                client.configuration = {"unsafe-fixes": unsafe}
                client.notify("workspace/didChangeConfiguration", {"settings": None})
                client.published(uri)
                found = self.fix_all(client, uri, ["source.fixAll.hextab"])
                self.assertEqual(len(found), 1)
                self.assertEqual(apply_edits(data, found[0]["edit"]["changes"][uri], "utf-8"),
                                 fixed_by_check(self.folder, data, *options))
        self.assertEqual(client.finish(), 0)

    def test_an_unsafe_quickfix_is_never_preferred(self):
        client = self.client()
        uri = client.open("t.hex", "0a // x\n# 12\n")
        quick = client.actions(uri, {"line": 0, "character": 0}, {"line": 9, "character": 0},
                               only=["quickfix"])
        self.assertEqual([(a["title"], a["isPreferred"]) for a in quick],
                         [("Fix lower-case: '0a' -> '0A'", True),
                          ("Fix trailing-comment: delete ' // x' (unsafe)", False),
                          ("Fix comment-line: delete '# 12' (unsafe)", False)])
        self.assertEqual(apply_edits(b"0a // x\n# 12\n", quick[2]["edit"]["changes"][uri],
                                     "utf-8"), b"0a // x\n")
        self.assertEqual(client.finish(), 0)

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
             {"expect-bytes": 4, "select": ["comma", "expect-bytes"]}, ["comma", "expect-bytes"],
             "4 expected"),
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
                    # The count the table gives: 1B, CD and EF.
                    self.assertIn("the table gives 3 bytes", messages[0])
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
    lsp_client.ARGS = ARGS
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
