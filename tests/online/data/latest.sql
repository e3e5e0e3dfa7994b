-- The running version is the newest: rows for 2.0 and 2.1 only.
INSERT INTO softinfo (soid, softname, help) VALUES ('13800', 'TallymereV2.1', 'https://tallymere.example/help/');
INSERT INTO upgrade (soid, verid, version, link, message) VALUES ('13800', 2.0, '2.0', 'https://tallymere.example/download/2.0/', '旧版'), ('13800', 2.1, '2.1', 'https://tallymere.example/download/2.1/', '当前版本');
