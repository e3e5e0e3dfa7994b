-- Sample rows for a local service: the product row with its help address and
-- two releases newer than 2.1 beside the running one. Replace the addresses
-- with the real ones on a real service.
-- clickhouse-client reads the rows of an INSERT up to the end of its line, so
-- each INSERT stays on one line.

INSERT INTO softinfo (soid, softname, help) VALUES ('13800', 'TallymereV2.1', 'https://tallymere.example/help/');

INSERT INTO upgrade (soid, verid, version, link, message) VALUES ('13800', 2.1, '2.1', 'https://tallymere.example/download/2.1/', '首个版本'), ('13800', 2.2, '2.2', 'https://tallymere.example/download/2.2/', '修正配对资料的Kappa'), ('13800', 2.3, '2.3', 'https://tallymere.example/download/2.3/', '批量计算更快');

OPTIMIZE TABLE upgrade FINAL;
