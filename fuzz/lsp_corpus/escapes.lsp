 Content-Length: 136

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]}}}}Content-Length: 140

{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"u","version":1,"text":"\u00e7\ud83d\ude00\r\n\t\"\\\/x"}}}Content-Length: 64

{"jsonrpc":"2.0","id":3,"method":"x","params":{"text":"\ud800"}}