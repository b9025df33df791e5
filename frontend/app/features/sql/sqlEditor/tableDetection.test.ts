import { describe, expect, it } from "vitest";
import { detectTables } from "./tableDetection.ts";

describe("table detection", () => {
  it.each([
    ["an alias and a joined alias with AS", "SELECT u.name FROM users u JOIN orders AS o ON u.id = o.user_id", [["u", "users"], ["o", "orders"]]],
    ["a FROM inside a quoted text", "SELECT * FROM users WHERE note = 'it''s FROM accounts' AND x = 'a\\' FROM posts'", [["users", "users"]]],
    ["LIMIT is no alias", "SELECT * FROM users LIMIT 5", [["users", "users"]]],
    ["WHERE is no alias", "select * from users where a = 1", [["users", "users"]]],
    ["a line comment", "SELECT * FROM users -- JOIN accounts a\nWHERE x = 1", [["users", "users"]]],
    ["an unterminated block comment runs to the end", "SELECT * FROM users /* JOIN accounts a\n JOIN posts p", [["users", "users"]]],
    ["a closed block comment ends", "SELECT * /* FROM x */ FROM users u", [["u", "users"]]],
    [
      "every join kind, CROSS JOIN included",
      "SELECT * FROM a INNER JOIN b ON 1 LEFT OUTER JOIN c ON 1 RIGHT JOIN d ON 1 FULL OUTER JOIN e ON 1 CROSS JOIN f",
      [["a", "a"], ["b", "b"], ["c", "c"], ["d", "d"], ["e", "e"], ["f", "f"]],
    ],
    ["a keyword right after the name is not consumed", "SELECT * FROM users JOIN orders o ON 1", [["users", "users"], ["o", "orders"]]],
    ["each pair once, in order", "SELECT * FROM users u JOIN users u ON 1 JOIN users v ON 1", [["u", "users"], ["v", "users"]]],
    ["a trailing AS", "SELECT * FROM users AS", [["users", "users"]]],
    ["no table", "SELECT 1", []],
  ])("%s", (_name, sql, expected) => {
    expect(detectTables(sql).map((t) => [t.alias, t.tableName])).toEqual(expected);
  });
});
