-- Drives korvath-language-server from Neovim's own LSP client (nvim --headless -u NONE), as a user
-- of Neovim 0.7 would: UTF-16 positions, no dynamic watcher registration, no inlay hints.
-- FIXTURE is the project folder, SERVER the server's script, KORVATH the linter's.
local root = os.getenv('FIXTURE')
local server = os.getenv('SERVER')
local korvath = os.getenv('KORVATH')
local passed, failed = 0, 0

local function report(ok, name, detail)
  if ok then
    passed = passed + 1
    io.stdout:write('ok - ' .. name .. '\n')
  else
    failed = failed + 1
    io.stdout:write('not ok - ' .. name .. ': ' .. vim.inspect(detail) .. '\n')
  end
end

local function finish()
  io.stdout:write(string.format('nvim: %d passed, %d failed\n', passed, failed))
  vim.cmd(failed == 0 and 'qa!' or 'cq!')
end

local function codes_of(buf, code)
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.user_data and d.user_data.lsp and d.user_data.lsp.code == code then table.insert(found, d.message) end
  end
  return found
end

local function has_unknown(buf, key)
  for _, message in ipairs(codes_of(buf, 'unknown-key')) do
    if message:find('"' .. key .. '"', 1, true) then return true end
  end
  return false
end

local function request(buf, method, params)
  local responses = vim.lsp.buf_request_sync(buf, method, params, 10000) or {}
  for _, response in pairs(responses) do
    if response.error then return nil, response.error end
    return response.result
  end
  return nil, 'no response'
end

-- Cursor on the first byte of `text` on 1-based `line` of the current window's buffer.
local function cursor_on(line, text)
  local content = vim.api.nvim_buf_get_lines(0, line - 1, line, false)[1]
  local col = content:find(text, 1, true)
  vim.api.nvim_win_set_cursor(0, { line, col - 1 })
  return vim.lsp.util.make_position_params(0, 'utf-16')
end

local ok, err = pcall(function()
  local client_id = vim.lsp.start_client({
    name = 'korvath',
    cmd = { 'node', server, '--stdio' },
    root_dir = root,
    workspace_folders = { { uri = vim.uri_from_fname(root), name = 'fixture' } },
  })
  report(client_id ~= nil, 'the server starts', client_id)

  vim.cmd('edit ' .. root .. '/src/app.ts')
  local source = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(source, client_id)
  local indexed = vim.wait(30000, function() return has_unknown(source, 'nope') end, 50)
  report(indexed, 'unknown-key is published for the open source', vim.diagnostic.get(source))

  -- Definition from a line with non-ASCII text before the call, to an entry on such a line:
  -- Neovim turns the server's UTF-16 position into a byte column itself.
  local params = cursor_on(1, 'menu.café')
  local locations = request(source, 'textDocument/definition', params)
  local en_location
  for _, location in ipairs(locations or {}) do
    if location.uri:match('/locales/en%.json$') then en_location = location end
  end
  report(en_location ~= nil, 'definition finds the source locale', locations)
  if en_location then
    vim.lsp.util.jump_to_location(en_location, 'utf-16')
    local row, col = unpack(vim.api.nvim_win_get_cursor(0))
    local line = vim.api.nvim_get_current_line()
    report(row == 3 and line:sub(col + 1, col + 7) == '"café"', 'definition lands on the key after non-ASCII text', { row, col, line })
    vim.cmd('buffer ' .. source)
  end

  local hover = request(source, 'textDocument/hover', cursor_on(1, 'menu.café'))
  local value = hover and hover.contents and hover.contents.value or ''
  report(value:find('Café', 1, true) and value:find('Kaffee', 1, true) and value:find('**missing**', 1, true),
    'hover shows every locale and flags the missing one', hover)

  local completion = request(source, 'textDocument/completion', cursor_on(2, '")'))
  local detail
  for _, item in ipairs((completion and completion.items) or {}) do
    if item.label == 'greeting' then detail = item.detail end
  end
  report(detail == 'Hello {name}', 'completion inside a call string gives keys and source values', completion)

  -- A shell write to a catalogue that is not open: the server's own watcher sees it.
  vim.fn.system({ 'sh', '-c', 'printf \'{\\n  "greeting": "Hallo",\\n  "fromdisk": "Platte"\\n}\\n\' > "$1"', 'sh', root .. '/locales/de.json' })
  report(vim.wait(30000, function() return not has_unknown(source, 'fromdisk') end, 50),
    'a shell write to a catalogue updates the diagnostics', vim.diagnostic.get(source))

  -- An unsaved edit of a catalogue buffer clears the source's unknown-key.
  vim.cmd('edit ' .. root .. '/locales/en.json')
  local catalogue = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(catalogue, client_id)
  vim.wait(500)
  vim.api.nvim_buf_set_lines(catalogue, 1, 1, false, { '  "nope": "Nö",' })
  report(vim.wait(30000, function() return not has_unknown(source, 'nope') end, 50),
    'a catalogue buffer edit clears unknown-key without saving', vim.diagnostic.get(source))
  report(vim.api.nvim_buf_get_option(catalogue, 'modified'), 'the catalogue is still unsaved', nil)

  -- Rename, applied by Neovim, then saved: the linter passes on the result.
  vim.cmd('buffer ' .. source)
  local edit, rename_error = request(source, 'textDocument/rename', vim.tbl_extend('force', cursor_on(1, 'menu.café'), { newName = 'menu.thé' }))
  report(edit ~= nil, 'rename gives a workspace edit', rename_error)
  if edit then
    vim.lsp.util.apply_workspace_edit(edit, 'utf-16')
    vim.cmd('silent wall')
    local text = table.concat(vim.fn.readfile(root .. '/src/app.ts'), '\n')
    local en = table.concat(vim.fn.readfile(root .. '/locales/en.json'), '\n')
    local de = table.concat(vim.fn.readfile(root .. '/locales/de.json'), '\n')
    report(text:find('t("menu.thé")', 1, true) and en:find('"thé": "Café"', 1, true) and not de:find('café', 1, true),
      'rename changed every catalogue and call site', { text, en, de })
    local output = vim.fn.system({ 'node', korvath, '--check', root .. '/locales' })
    report(vim.v.shell_error == 0, 'korvath --check passes after the rename', output)
  end
  vim.lsp.stop_client(client_id)
end)
if not ok then report(false, 'the script ran to its end', err) end
finish()
