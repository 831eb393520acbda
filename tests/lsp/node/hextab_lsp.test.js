// hextab-lsp under a client that behaves as VS Code's: it offers UTF-16
// positions only, pulls diagnostics (textDocument/diagnostic, with the
// resultId it was given), sends incremental changes as it edits its
// TextDocument, answers the server's requests, and applies the code actions'
// edits to its text.
//
//   HEXTAB_LSP=... HEXTAB_CHECK=... node --test
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const rpc = require('vscode-jsonrpc/node');
const { TextDocument } = require('vscode-languageserver-textdocument');

const lspProgram = process.env.HEXTAB_LSP;
const checkProgram = process.env.HEXTAB_CHECK;
assert.ok(lspProgram && checkProgram, 'HEXTAB_LSP and HEXTAB_CHECK name the programs');

class Client {
  constructor() {
    this.server = spawn(lspProgram, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.connection = rpc.createMessageConnection(
      new rpc.StreamMessageReader(this.server.stdout),
      new rpc.StreamMessageWriter(this.server.stdin));
    this.asked = [];
    // What VS Code answers: its settings, and yes to the rest.
    this.connection.onRequest((method, params) => {
      this.asked.push(method);
      if (method === 'workspace/configuration') return params.items.map(() => ({}));
      return null;
    });
    this.connection.onNotification(() => {});
    this.connection.listen();
    this.documents = new Map();
  }

  async initialize() {
    const answer = await this.connection.sendRequest('initialize', {
      processId: process.pid,
      rootUri: null,
      initializationOptions: { isolated: true },
      capabilities: {
        general: { positionEncodings: ['utf-16'] },
        workspace: { configuration: true, diagnostics: { refreshSupport: true } },
        textDocument: {
          synchronization: { dynamicRegistration: false, didSave: true },
          diagnostic: { dynamicRegistration: false, relatedDocumentSupport: false },
          hover: { contentFormat: ['markdown', 'plaintext'] },
          codeAction: {
            codeActionLiteralSupport: {
              codeActionKind: { valueSet: ['quickfix', 'source', 'source.fixAll'] },
            },
            isPreferredSupport: true,
          },
        },
      },
    });
    await this.connection.sendNotification('initialized', {});
    return answer;
  }

  async open(uri, text) {
    const document = TextDocument.create(uri, 'hextab', 1, text);
    this.documents.set(uri, document);
    await this.connection.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'hextab', version: 1, text },
    });
    return document;
  }

  // Sends `changes` (ranges and texts, applied in turn) as one incremental
  // didChange, and makes them to the client's text.
  async change(uri, changes) {
    const before = this.documents.get(uri);
    const after = TextDocument.update(before, changes, before.version + 1);
    this.documents.set(uri, after);
    await this.connection.sendNotification('textDocument/didChange', {
      textDocument: { uri, version: after.version },
      contentChanges: changes,
    });
    return after;
  }

  // A workspace edit's changes to `uri`, made as VS Code makes them: each
  // edit of the original text, the last first so that none moves another.
  async apply(uri, edit) {
    const edits = [...(edit.changes[uri] || [])];
    const document = this.documents.get(uri);
    edits.sort((a, b) => document.offsetAt(b.range.start) - document.offsetAt(a.range.start));
    const expected = TextDocument.applyEdits(document, edit.changes[uri] || []);
    const after = await this.change(uri, edits.map((e) => ({ range: e.range, text: e.newText })));
    assert.equal(after.getText(), expected, 'the edits in turn make what applyEdits makes');
    return after;
  }

  pull(uri, previousResultId) {
    return this.connection.sendRequest('textDocument/diagnostic', {
      textDocument: { uri },
      ...(previousResultId === undefined ? {} : { previousResultId }),
    });
  }

  codeActions(uri, range, only) {
    return this.connection.sendRequest('textDocument/codeAction', {
      textDocument: { uri },
      range,
      context: { diagnostics: [], ...(only ? { only } : {}) },
    });
  }

  hover(uri, position) {
    return this.connection.sendRequest('textDocument/hover', { textDocument: { uri }, position });
  }

  async close() {
    await this.connection.sendRequest('shutdown');
    const exited = new Promise((resolve) => this.server.on('exit', (code) => resolve(code)));
    await this.connection.sendNotification('exit');
    const status = await exited;
    this.connection.dispose();
    return status;
  }
}

const lineOf = (line, from, to) => ({
  start: { line, character: from },
  end: { line, character: to },
});

// What `hextab-check --fix` writes for `text`.
function fixedByCheck(text) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'hextab-node-'));
  try {
    const table = path.join(folder, 't.hex');
    fs.writeFileSync(table, text);
    try {
      execFileSync(checkProgram, ['--isolated', '-q', '--fix', table], { stdio: 'ignore' });
    } catch (error) {
      if (error.status !== 1) throw error; // findings without a fix are left
    }
    return fs.readFileSync(table, 'utf8');
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const table =
  '0A 1B 2C\n' +
  'é 0a\n' + // a character of 2 bytes, 1 UTF-16 unit
  '€ 0b\n' + // 3 bytes, 1 unit
  '😀 0c\n' + // 4 bytes, 2 units
  '3d 4E\n' +
  '5F,6A\n' +
  '7B 8C\n';

test('UTF-16 positions, pulled diagnostics and their resultId, incremental edits', async () => {
  const client = new Client();
  const answer = await client.initialize();
  assert.equal(answer.capabilities.positionEncoding, 'utf-16');
  assert.ok(answer.capabilities.diagnosticProvider, 'diagnostics are pulled');
  assert.equal(answer.capabilities.hoverProvider, true);
  const uri = 'untitled:Untitled-1';
  await client.open(uri, table);

  const first = await client.pull(uri);
  assert.equal(first.kind, 'full');
  const places = first.items.map((d) => [d.code, d.range.start.line, d.range.start.character,
    d.range.end.character]);
  assert.deepEqual(places, [
    ['non-ascii', 1, 0, 1],
    ['lower-case', 1, 2, 4],
    ['non-ascii', 2, 0, 1],
    ['lower-case', 2, 2, 4],
    ['non-ascii', 3, 0, 2],
    ['lower-case', 3, 3, 5],
    ['lower-case', 4, 0, 2],
    ['comma', 5, 0, 5],
  ]);
  assert.ok(first.items.every((d) => d.source === 'hextab'));
  const again = await client.pull(uri, first.resultId);
  assert.deepEqual(again, { kind: 'unchanged', resultId: first.resultId });

  // A pair before the 😀, then a line at the top, incrementally.
  await client.change(uri, [{ range: lineOf(3, 0, 0), text: 'FF ' }]);
  await client.change(uri, [{ range: lineOf(0, 0, 0), text: '00 11\n' }]);
  const moved = await client.pull(uri, first.resultId);
  assert.equal(moved.kind, 'full');
  assert.notEqual(moved.resultId, first.resultId);
  const lowerCase = moved.items.filter((d) => d.code === 'lower-case').map((d) => d.range);
  assert.deepEqual(lowerCase[2], lineOf(4, 6, 8), "the 0c after 'FF 😀 '");
  assert.deepEqual(lowerCase[3], lineOf(5, 0, 2));
  assert.equal(await client.close(), 0);
});

test('a quick fix, then the fix of all, give what hextab-check --fix writes', async () => {
  const client = new Client();
  await client.initialize();
  const uri = 'untitled:Untitled-2';
  await client.open(uri, table);

  const quick = await client.codeActions(uri, lineOf(4, 0, 5), ['quickfix']);
  assert.equal(quick.length, 1);
  assert.equal(quick[0].kind, 'quickfix');
  assert.equal(quick[0].isPreferred, true);
  assert.match(quick[0].title, /lower-case/);
  assert.equal(quick[0].diagnostics[0].code, 'lower-case');
  let document = await client.apply(uri, quick[0].edit);
  assert.equal(document.getText().split('\n')[4], '3D 4E');
  // No quick fix where the line holds a word that is not hex.
  assert.deepEqual(await client.codeActions(uri, lineOf(3, 0, 5), ['quickfix']), []);

  const all = await client.codeActions(uri, lineOf(0, 0, 0), ['source.fixAll.hextab']);
  assert.equal(all.length, 1);
  assert.equal(all[0].kind, 'source.fixAll.hextab');
  document = await client.apply(uri, all[0].edit);
  assert.equal(document.getText(), fixedByCheck(table));
  const after = await client.pull(uri);
  assert.deepEqual(after.items.map((d) => d.code),
    ['non-ascii', 'lower-case', 'non-ascii', 'lower-case', 'non-ascii', 'lower-case']);
  assert.equal(await client.close(), 0);
});

test('hover: the byte a word gives and its offset, a line\'s bytes, in UTF-16 positions',
  async () => {
    const client = new Client();
    await client.initialize();
    const uri = 'untitled:Untitled-3';
    await client.open(uri, 'FF 😀 0A 0b 1C\n2D 3E\n');
    // 0A: UTF-16 characters 6 and 7 (😀 is two units).
    const word = await client.hover(uri, { line: 0, character: 7 });
    assert.equal(word.contents.kind, 'markdown');
    assert.match(word.contents.value, /^`0A` gives 0A: byte 0x1 of 5 \(1\)\./);
    assert.deepEqual(word.range, lineOf(0, 6, 8));
    const none = await client.hover(uri, { line: 0, character: 9 });
    assert.match(none.contents.value, /^`0b` gives no byte; the next byte is byte 0x2 of 5 \(2\)\./);
    const line = await client.hover(uri, { line: 1, character: 5 });
    assert.match(line.contents.value, /^Line 2 gives 2 bytes: 0x3\.\.0x4 of 5 \(3\.\.4\)\./);
    assert.equal(await client.close(), 0);
  });

test('a file whose bytes the editor decoded: said first, and its lines get no fix', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'hextab-node-'));
  try {
    const file = path.join(folder, 'latin1.hex');
    fs.writeFileSync(file, Buffer.from('0a 1B\n# caf\xe9 0b\n2c 3D\n', 'latin1'));
    const uri = pathToFileURL(file).href;
    const client = new Client();
    await client.initialize();
    // As the editor decodes it, guessing Latin-1: the é arrives as UTF-8.
    await client.open(uri, fs.readFileSync(file, 'latin1'));
    const pulled = await client.pull(uri);
    assert.equal(pulled.items[0].code, 'editor-decoding');
    assert.deepEqual(pulled.items[0].range, lineOf(0, 0, 0));
    assert.match(pulled.items[0].message, /not UTF-8 .* on line 2\./);
    assert.match(pulled.items[0].message, /hextab-check --fix/);
    assert.equal((await client.codeActions(uri, lineOf(0, 0, 5), ['quickfix'])).length, 1);
    assert.deepEqual(await client.codeActions(uri, lineOf(0, 0, 0), ['source.fixAll.hextab']), []);
    assert.equal(await client.close(), 0);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
