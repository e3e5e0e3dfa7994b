-- Addresses that are not web pages: a local file, a program path.
INSERT INTO softinfo (soid, softname, help) VALUES ('13800', 'TallymereV2.1', 'file:///etc/passwd');
INSERT INTO upgrade (soid, verid, version, link, message) VALUES ('13800', 2.2, '2.2', '/usr/bin/xterm -e sh', '更新');
