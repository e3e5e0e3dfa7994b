-- The product row without a help address.
INSERT INTO softinfo (soid, softname, help) VALUES ('13800', 'TallymereV2.1', '');
