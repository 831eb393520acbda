-- hextab-lsp in a real editor: Neovim 0.7's own client, headless.
--
--   HEXTAB_LSP=... HEXTAB_CHECK=... HEXTAB_WORK=DIR \
--     nvim --headless -u NONE -i NONE -n -c 'luafile hextab_lsp_test.lua'
--
-- Starts the server with vim.lsp.start_client, opens tables whose findings
-- follow characters of 2, 3 and 4 bytes, and checks the diagnostics Neovim
-- shows (its columns are bytes, the server's UTF-16 units); edits the buffer
-- (incremental changes) and checks that they move; applies a quick fix and
-- the fix of all and compares the buffer with what `hextab-check --fix`
-- writes for the same text; hovers; and opens files whose bytes Neovim
-- decodes (a UTF-8 byte order mark, UTF-16, Latin-1). Exits 0 when all
-- holds, else 1 (cquit) after saying what failed.

local lsp_program = assert(os.getenv('HEXTAB_LSP'), 'HEXTAB_LSP names hextab-lsp')
local check_program = assert(os.getenv('HEXTAB_CHECK'), 'HEXTAB_CHECK names hextab-check')
local work = assert(os.getenv('HEXTAB_WORK'), 'HEXTAB_WORK names an empty folder')

local failures = 0
local function fail(what)
  failures = failures + 1
  io.stderr:write('FAIL: ' .. what .. '\n')
end
local function expect(condition, what)
  if not condition then fail(what) end
  return condition
end
local function expect_equal(got, wanted, what)
  if got ~= wanted then
    fail(what .. ': got ' .. vim.inspect(got) .. ', wanted ' .. vim.inspect(wanted))
    return false
  end
  return true
end
local function finish()
  if failures > 0 then
    io.stderr:write(failures .. ' failed\n')
    vim.cmd('cquit 1')
  end
  io.stderr:write('ok\n')
  vim.cmd('qall!')
end

local function write_file(path, bytes)
  local file = assert(io.open(path, 'wb'))
  file:write(bytes)
  file:close()
end
local function read_file(path)
  local file = assert(io.open(path, 'rb'))
  local bytes = file:read('*a')
  file:close()
  return bytes
end

-- The buffer's text as the file it would be written to.
local function buffer_text(buffer)
  local text = table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, true), '\n')
  if vim.api.nvim_buf_get_option(buffer, 'eol') then text = text .. '\n' end
  return text
end

-- What `hextab-check --fix` writes for `text`.
local function fixed_by_check(text, name)
  local path = work .. '/' .. name
  write_file(path, text)
  vim.fn.system({ check_program, '--isolated', '-q', '--fix', path })
  return read_file(path)
end

local client_id = vim.lsp.start_client({
  name = 'hextab',
  cmd = { lsp_program },
  root_dir = work,
  init_options = { isolated = true },
})
if not expect(client_id ~= nil, 'vim.lsp.start_client started hextab-lsp') then finish() end
local client = vim.lsp.get_client_by_id(client_id)

-- Opens `path` in a buffer of its own, attached to the server.
local function open(path)
  vim.cmd('edit! ' .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buffer, client_id)
  return buffer
end

-- The buffer's diagnostics, in order, once `ready` holds for them.
local function diagnostics_when(buffer, ready, what)
  local got
  local held = vim.wait(10000, function()
    got = vim.diagnostic.get(buffer)
    table.sort(got, function(a, b)
      if a.lnum ~= b.lnum then return a.lnum < b.lnum end
      return a.col < b.col
    end)
    return ready(got)
  end, 20)
  expect(held, 'diagnostics came: ' .. what)
  return got or {}
end

local function code_of(diagnostic)
  if diagnostic.code ~= nil then return diagnostic.code end
  local lsp = diagnostic.user_data and diagnostic.user_data.lsp
  return lsp and lsp.code
end

-- The code actions the server offers for line `line` (from 0), of `only`
-- kinds when given.
local function actions_of(buffer, line, only)
  local params = {
    textDocument = vim.lsp.util.make_text_document_params(buffer),
    range = { start = { line = line, character = 0 }, ['end'] = { line = line, character = 200 } },
    context = { diagnostics = {}, only = only },
  }
  local answer = client.request_sync('textDocument/codeAction', params, 5000, buffer)
  if not expect(answer and answer.result, 'the code actions of line ' .. line .. ' came') then
    return {}
  end
  return answer.result
end

local function kinds_of(actions)
  local kinds = {}
  for _, action in ipairs(actions) do table.insert(kinds, action.kind) end
  return table.concat(kinds, ',')
end

-- 1. Findings after characters of 2, 3 and 4 bytes: Neovim's columns are
--    bytes, the server's UTF-16 units.
local table_text = '0A 1B 2C\n'
  .. '\195\169 0a\n' -- é: 2 bytes, 1 unit
  .. '\226\130\172 0b\n' -- €: 3 bytes, 1 unit
  .. '\240\159\152\128 0c\n' -- 😀: 4 bytes, 2 units
  .. '3d 4E\n'
  .. '5F,6A\n'
  .. '7B 8C\n'
  .. '9D AE\n'
write_file(work .. '/a.hex', table_text)
local buffer = open(work .. '/a.hex')
local shown = diagnostics_when(buffer, function(got) return #got == 8 end, 'the table')
local wanted = {
  { 1, 0, 2, 'non-ascii' },
  { 1, 3, 5, 'lower-case' },
  { 2, 0, 3, 'non-ascii' },
  { 2, 4, 6, 'lower-case' },
  { 3, 0, 4, 'non-ascii' },
  { 3, 5, 7, 'lower-case' },
  { 4, 0, 2, 'lower-case' },
  { 5, 0, 5, 'comma' },
}
for i, place in ipairs(wanted) do
  local got = shown[i] or {}
  local where = 'diagnostic ' .. i
  expect_equal(got.lnum, place[1], where .. ' lnum')
  expect_equal(got.col, place[2], where .. ' col')
  expect_equal(got.end_col, place[3], where .. ' end_col')
  expect_equal(code_of(got), place[4], where .. ' code')
  expect_equal(got.source, 'hextab', where .. ' source')
end

-- 2. Incremental edits: a pair before the 2-byte character, then a line
--    at the top; the diagnostics move with the text.
vim.api.nvim_buf_set_text(buffer, 1, 0, 1, 0, { 'FF ' })
shown = diagnostics_when(buffer, function(got)
  return #got == 8 and got[2].lnum == 1 and got[2].col == 6
end, 'after a pair went in before the é')
expect_equal(shown[1].col, 3, 'the é moved by 3 bytes')
vim.api.nvim_buf_set_text(buffer, 0, 0, 0, 0, { '00 11', '' })
shown = diagnostics_when(buffer, function(got)
  return #got == 8 and got[1].lnum == 2
end, 'after a line went in at the top')
expect_equal(shown[6].lnum, 4, 'the 😀 line moved down')
expect_equal(shown[6].col, 5, 'its 0c kept its column')
expect_equal(client.offset_encoding, 'utf-16', 'Neovim 0.7 and hextab-lsp agreed on UTF-16')

-- 3. Hover: the byte a word gives and where it lands; a line's bytes.
local function hover(line, character)
  local answer = client.request_sync('textDocument/hover', {
    textDocument = vim.lsp.util.make_text_document_params(buffer),
    position = { line = line, character = character },
  }, 5000, buffer)
  local value = answer and answer.result and answer.result.contents and answer.result.contents.value
  return value or ''
end
local said = hover(1, 4) -- the 1B of "0A 1B 2C", after the new line's 00 11
expect(said:find('gives 1B: byte 0x3 of 12 (3)', 1, true), 'hover on 1B: ' .. said)
said = hover(4, 4) -- the 0c after the 😀 (UTF-16: 2 units, a space)
expect(said:find("'0c' gives no byte: lower case is not a digit", 1, true), 'hover on 0c: ' .. said)
said = hover(2, 12) -- past the words of "FF é 0a"
expect(said:find('Line 3 gives 1 byte: byte 0x5 of 12 (5).', 1, true), 'hover on a line: ' .. said)

-- 4. A quick fix, then the fix of all; the buffer then holds what
--    hextab-check --fix writes for the text as it was before them.
local before_fixes = buffer_text(buffer)
local quick = actions_of(buffer, 5, { 'quickfix' }) -- "3d 4E"
expect_equal(kinds_of(quick), 'quickfix', 'the quick fixes of the 3d line')
if quick[1] then
  expect(quick[1].title:find('lower-case', 1, true), 'the quick fix names its code: ' .. quick[1].title)
  vim.lsp.util.apply_workspace_edit(quick[1].edit, client.offset_encoding)
end
expect_equal(vim.api.nvim_buf_get_lines(buffer, 5, 6, true)[1], '3D 4E', 'the quick fix made')
expect_equal(kinds_of(actions_of(buffer, 2, { 'quickfix' })), '',
  'no quick fix where the line holds a word that is not hex')
local all = actions_of(buffer, 0, { 'source.fixAll.hextab' })
expect_equal(kinds_of(all), 'source.fixAll.hextab', 'the fix of all is offered')
if all[1] then vim.lsp.util.apply_workspace_edit(all[1].edit, client.offset_encoding) end
expect_equal(buffer_text(buffer), fixed_by_check(before_fixes, 'a-fixed.hex'),
  'the buffer after the fixes is what hextab-check --fix writes')
shown = diagnostics_when(buffer, function(got) return #got == 6 end, 'after the fixes')

-- 5. Files whose bytes Neovim decodes: the first diagnostic says so, and
--    the lines it changed get no quick fix.
local decoded = {
  {
    name = 'bom.hex',
    bytes = '\239\187\191' .. '0a 1B\n2c 3D\n',
    says = 'UTF-8 byte order mark',
    fixed_lines = { [0] = '', [1] = 'quickfix' },
  },
  {
    name = 'utf16.hex',
    bytes = '\255\254' .. ('0a 1B\n2c 3D\n'):gsub('.', '%0\0'),
    says = 'UTF-16 (little-endian)',
    fixed_lines = { [0] = '', [1] = '' },
  },
  {
    name = 'latin1.hex',
    bytes = '0a 1B\n# caf\233\n2c 3D\n',
    says = 'not UTF-8',
    fixed_lines = { [0] = 'quickfix', [2] = 'quickfix' },
  },
}
for _, case in ipairs(decoded) do
  write_file(work .. '/' .. case.name, case.bytes)
  local decoded_buffer = open(work .. '/' .. case.name)
  local got = diagnostics_when(decoded_buffer, function(list)
    return #list > 0 and code_of(list[1]) == 'editor-decoding'
  end, case.name)
  if got[1] then
    expect_equal(got[1].lnum, 0, case.name .. ': the decoding diagnostic is at the start')
    expect(got[1].message:find(case.says, 1, true), case.name .. ': ' .. got[1].message)
    expect(got[1].message:find('hextab-check --fix', 1, true), case.name .. ': points to --fix')
  end
  for line, kinds in pairs(case.fixed_lines) do
    buffer = decoded_buffer
    expect_equal(kinds_of(actions_of(decoded_buffer, line, { 'quickfix' })), kinds,
      case.name .. ': the quick fixes of line ' .. line)
  end
  expect_equal(kinds_of(actions_of(decoded_buffer, 0, { 'source.fixAll.hextab' })), '',
    case.name .. ': no fix of all')
end

vim.lsp.stop_client(client_id)
finish()
