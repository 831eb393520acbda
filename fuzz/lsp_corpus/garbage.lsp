hello

Content-Length: 9

{not jsonContent-Length: 5
content-length: 6

123456Content-Length: 136

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]}}}}Content-Length: 42

{"jsonrpc": "2.0", "id": 4, "method": "a"}Content-Length: 68

{"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 4}}