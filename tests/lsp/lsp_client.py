"""What hextab-lsp's program tests drive it with: framing, positions as
the protocol counts them, edits applied, a folder that is a repository of
its own, the server run as a child, and hextab-check's answers for the same
text. ARGS (the programs, and whether they are the Windows ones) is set by
the test's main."""

import json
import os
import queue
import shlex
import subprocess
import tempfile
import threading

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


