-- Texts that ClickHouse escapes in TSV: a tab, a line break, a backslash and a
-- quote in the message, and a query string in the link.
INSERT INTO softinfo (soid, softname, help) VALUES ('13800', 'TallymereV2.1', 'https://tallymere.example/help/?lang=zh&page=1');
INSERT INTO upgrade (soid, verid, version, link, message) VALUES ('13800', 3.0, '3.0 正式版', 'https://tallymere.example/download/?v=3.0&os=win', '第1行\t制表符\n第2行 C:\\temp\\ \'引号\'');
