-- Tables of the update and help service. The program sends exactly these
-- three queries and nothing else:
--
--   select softname from softinfo where soid='13800'
--   select version,link,message from upgrade where (soid=13800) and (verid>2.1)
--   select help from softinfo where soid=13800
--
-- Loaded into the current database (clickhouse-client --database NAME), so the
-- same file serves the real database and the test databases.
--
-- Why these column types (checked on Debian's ClickHouse 18.16):
--
-- soid is Enum16('13800' = 13800). The queries compare it once with the text
-- '13800' and twice with the number 13800, and an enum is the one type that
-- answers both: it compares with its names and with its values. A UInt32
-- column refuses soid='13800' and a String column refuses soid=13800
-- ("Illegal types of arguments ... of function equals"). Rows are inserted
-- with the name ('13800'); the number is refused in VALUES. Another product
-- gets its identifier by adding it to the enum:
--   ALTER TABLE softinfo MODIFY COLUMN soid Enum16('13800' = 13800, '13900' = 13900)
-- soid must stay out of the sorting keys: the index analysis of 18.16 cannot
-- compare an enum key with a number and fails the query
-- ("Key expression contains comparison between inconvertible types").
--
-- verid is Float64: the running version 2.1 is written into the query as the
-- literal 2.1, which ClickHouse reads as the same Float64, so a row for 2.1
-- itself is not newer and 2.2 is. version is the text the user is shown.
--
-- The program offers only the first row the query returns and asks for no
-- order, so upgrade is sorted by descending verid: within one data part the
-- newest release comes first. Rows added later form a new part until the
-- background merge; after adding a release run
--   OPTIMIZE TABLE upgrade FINAL
-- so that the newest release is the first row at once.

CREATE TABLE softinfo
(
    soid Enum16('13800' = 13800),
    softname String,
    help String
)
ENGINE = MergeTree()
ORDER BY tuple();

CREATE TABLE upgrade
(
    soid Enum16('13800' = 13800),
    verid Float64,
    version String,
    link String,
    message String
)
ENGINE = MergeTree()
ORDER BY -verid;
