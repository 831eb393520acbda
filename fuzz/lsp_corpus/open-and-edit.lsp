Content-Length: 136

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]}}}}Content-Length: 183

{"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "file:///t.hex", "languageId": "hextab", "version": 1, "text": "0A 1B\r\nç€😀 FF\r2C\n"}}}Content-Length: 268

{"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {"textDocument": {"uri": "file:///t.hex", "version": 2}, "contentChanges": [{"range": {"start": {"line": 1, "character": 1}, "end": {"line": 2, "character": 1}}, "text": "\r\n3D"}, {"text": "whole\n"}]}}Content-Length: 49

{"jsonrpc": "2.0", "id": 2, "method": "shutdown"}Content-Length: 36

{"jsonrpc": "2.0", "method": "exit"}