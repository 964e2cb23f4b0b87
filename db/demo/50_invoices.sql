-- Invoicing: the finished archive migration (project 5) was invoiced through
-- base 2 and invoice 1, which is in journal 1 and paid; the web shop
-- integration (project 2) has a new invoice base 1 for October and November.
-- The documents hold the lines the invoicing program makes: a base its
-- headings, time and article lines, subtotals and sum line; an invoice the
-- base's lines and its closing lines, whose VAT, rounding and amount to pay
-- are counted from the lines as the program counts them.

UPDATE KX_BillingInfo SET LastBaseNumber = 2, BasePrefix = 'U', LastInvoiceNumber = 1,
       InvoicePrefix = '', LastJournalNumber = 1, JournalPrefix = 'A';

UPDATE NURV_TimeTable SET InvoiceStatus = 6, InvoiceBaseNumber = 2, InvoiceNumber = 1
 WHERE ProjectID = 5;
UPDATE NURV_Extra SET InvoiceStatus = 6, InvoiceBaseNumber = 2, InvoiceNumber = 1
 WHERE ProjectID = 5;
UPDATE NURV_TimeTable SET InvoiceStatus = 1, InvoiceBaseNumber = 1
 WHERE ProjectID = 2 AND RegDate <= '2026-11-30';
UPDATE NURV_Extra SET InvoiceStatus = 1, InvoiceBaseNumber = 1
 WHERE ProjectID = 2 AND RegDate <= '2026-11-30';

INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, NumberPrefix, CustomerID, ProjectID, RegDate,
       CreatedBy, InvoiceStatus, PriceType, ListFormat, PaymentTerms, LastPaymentDate,
       DeliveryTerms, ShipVia, VATPercent, OverdueInterest, YourReference, OurReference,
       YourOrderNumber, Address, Zipcode, City, Country, LanguageID, CountryGroup, Comments,
       InvoiceTotal, VAT, ExportStatus, InvoiceNumber)
SELECT v.n, 'U', p.CustomerID, p.ProjectID, v.d, 'leader', v.st, p.PriceType, 3454, 30,
       v.d + 30, '', '', 25, 8, cc.FName || ' ' || cc.LName, 'Lars Ledare', p.OrderNumber,
       c.Address, c.Zipcode, c.City, c.Country, p.DescLanguage, c.CountryGroup, '', 0, 0, 0, v.inv
  FROM (VALUES (1, 2, DATE '2026-12-01', 1, 0),
               (2, 5, DATE '2026-07-03', 2, 1)) AS v(n, p, d, st, inv)
  JOIN KX_Project p ON p.ProjectID = v.p
  JOIN KX_Customers c ON c.CustomerID = p.CustomerID
  JOIN KX_Customer_Contacts cc ON cc.CustomerID = c.CustomerID AND cc.ContactID = 1;

INSERT INTO KX_Billing_Header (InvoiceNumber, NumberPrefix, CustomerID, ProjectID, RegDate,
       CreatedBy, InvoiceStatus, PriceType, ListFormat, PaymentTerms, LastPaymentDate,
       DeliveryTerms, ShipVia, VATPercent, OverdueInterest, YourReference, OurReference,
       YourOrderNumber, Address, Zipcode, City, Country, LanguageID, CountryGroup, Comments,
       InvoiceTotal, VAT, ExportStatus, JournalNumber, PaymentTotal, PaymentDate)
SELECT 1, '', CustomerID, ProjectID, DATE '2026-07-06', 'leader', 6, PriceType, ListFormat, 30,
       DATE '2026-08-05', DeliveryTerms, ShipVia, VATPercent, OverdueInterest, YourReference,
       OurReference, YourOrderNumber, Address, Zipcode, City, Country, LanguageID, CountryGroup,
       'Final invoice', 0, 0, 0, 1, 0, DATE '2026-08-03'
  FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 2;

-- A word of a program in a language (the language of the user who made the
-- document, as his pages show them).
CREATE FUNCTION pg_temp.demo_word(program varchar, word int, lang varchar) RETURNS varchar
LANGUAGE sql AS $$
    SELECT CASE $3 WHEN 'SE' THEN m.SE ELSE m.EN END
      FROM ELQ_MultiLingua m WHERE m.Program = $1 AND m.ID = $2
$$;

-- The account of a row of the account grid (0 time, 1 articles, 3 VAT,
-- 4 rounding, 5 receivable, 6 reversed VAT) for a country group.
CREATE FUNCTION pg_temp.demo_account(grid_row int, country_group int) RETURNS varchar
LANGUAGE sql AS $$
    SELECT CASE $2 WHEN 1 THEN k.InsideEU WHEN 2 THEN k.OutsideEU ELSE k.InsideSE END
      FROM (SELECT *, row_number() OVER (ORDER BY ContoID) - 1 AS r FROM KX_ContoNumbers) k
     WHERE k.r = $1
$$;

-- The lines of a base as the invoicing program builds them from the rows it
-- took: the project's parts in the order of their numbers, in each part its
-- time (by date, user and position in the day) and extras (by date) with
-- time first on a day; a project heading, phase and part headings and
-- subtotals around them, the article heading at 1000 and the articles from
-- 1000 on, the sum line after 2000. Prices by the base's price type.
CREATE FUNCTION pg_temp.demo_base_lines(base_no int)
RETURNS TABLE (LinePos int, LineType int, ProjectID int, PhaseID int, PartID int,
               UserName varchar, Conto varchar, Txt varchar, Comments varchar,
               Amount float8, Price float8, VATcode int, ResultUnit varchar)
LANGUAGE sql AS $$
WITH doc AS (
    SELECT h.ProjectID, h.CountryGroup, h.PriceType, COALESCE(u.Language, 'EN') AS lang,
           p.Project_Title AS title, p.ResultUnit AS unit, p.DescLanguage AS desclang,
           COALESCE(NULLIF(h.LanguageID, ''), NULLIF(p.DescLanguage, ''), u.Language, 'EN') AS doclang
      FROM KX_BillingBase_Header h
      JOIN KX_Project p ON p.ProjectID = h.ProjectID
      LEFT JOIN ELQ_Users u ON u.UserName = h.CreatedBy
     WHERE h.InvoiceBaseNumber = base_no
), taken AS (
    SELECT t.PhaseID, t.PartID, t.RegDate, 0 AS kind, t.UserName AS byuser, t.DayPos AS k,
           t.UserName, t.RegTime::float8 / 60 AS Amount,
           floor(r.rate + r.rate * tt.PricePercent / 100 + tt.PricePerHour) AS Price,
           0 AS ArtID, t.Comments AS note
      FROM NURV_TimeTable t
      JOIN doc d ON d.ProjectID = t.ProjectID
      JOIN KX_TimeTypes tt ON tt.TimeTypeID = t.TimeTypeID AND tt.IsDebitable = 1
      JOIN KX_Project p ON p.ProjectID = t.ProjectID
      JOIN KX_Project_Phase ph ON ph.ProjectID = t.ProjectID AND ph.PhaseID = t.PhaseID
      JOIN KX_Project_Phase_Part pa ON pa.ProjectID = t.ProjectID AND pa.PhaseID = t.PhaseID
                                   AND pa.PartID = t.PartID
      JOIN vw_ELQ_KX_Users u ON u.UserName = t.UserName
     CROSS JOIN LATERAL (SELECT CASE d.PriceType WHEN 1 THEN COALESCE(p.PricePerHour, 0)
                                WHEN 2 THEN COALESCE(ph.PricePerHour, 0) WHEN 3 THEN COALESCE(pa.PricePerHour, 0)
                                WHEN 4 THEN COALESCE(u.PricePerHour, 0) ELSE 0 END AS rate) r
     WHERE t.InvoiceBaseNumber = base_no
    UNION ALL
    SELECT e.PhaseID, e.PartID, e.RegDate, 1, '', e.MKey, e.UserName, e.Quantity, e.Price,
           e.ArtID, e.Article
      FROM NURV_Extra e
     WHERE e.InvoiceBaseNumber = base_no
), numbered AS (
    SELECT x.*, row_number() OVER w AS i,
           lag(x.PhaseID) OVER w AS prevphase, lag(x.PartID) OVER w AS prevpart
      FROM taken x
    WINDOW w AS (ORDER BY x.PhaseID, x.PartID, x.RegDate, x.kind, x.byuser, x.k)
), flagged AS (
    SELECT n.*, (n.i = 1 OR n.PhaseID <> n.prevphase) AS newphase,
           (n.i = 1 OR n.PhaseID <> n.prevphase OR n.PartID <> n.prevpart) AS newpart
      FROM numbered n
), counted AS (
    -- c: the counter of the row's own line; the lines before it (the
    -- previous part's and phase's sums, then the headings) take the numbers
    -- below it.
    SELECT f.*, sum(f.inc + 1) OVER (ORDER BY f.i) AS c
      FROM (SELECT g.*, (g.i > 1 AND g.newpart)::int + (g.i > 1 AND g.newphase)::int + (g.i = 1)::int
                        + g.newphase::int + g.newpart::int AS inc
              FROM flagged g) f
), rowsout AS (
    SELECT c.*, c.c - c.inc AS firstpos, max(c.c) OVER () AS lastc, count(*) OVER () AS n,
           lag(c.PhaseID) OVER (ORDER BY c.i) AS pphase, lag(c.PartID) OVER (ORDER BY c.i) AS ppart
      FROM counted c
), names AS (
    SELECT ph.PhaseID, CASE d.desclang WHEN 'SE' THEN ph.SE ELSE ph.EN END AS name
      FROM KX_Phase ph CROSS JOIN doc d
), partnames AS (
    SELECT pa.PartID, CASE d.desclang WHEN 'SE' THEN pa.SE ELSE pa.EN END AS name
      FROM KX_Part pa CROSS JOIN doc d
), headings AS (
    -- (position, type, phase, part) of every heading and subtotal
    SELECT r.firstpos + 0 AS pos, 7 AS t, r.pphase AS ph, r.ppart AS pa FROM rowsout r WHERE r.i > 1 AND r.newpart
    UNION ALL SELECT r.firstpos + 1, 8, r.pphase, -1 FROM rowsout r WHERE r.i > 1 AND r.newphase
    UNION ALL SELECT r.firstpos, 1, -1, -1 FROM rowsout r WHERE r.i = 1
    UNION ALL SELECT r.c - 1 - r.newpart::int, 2, r.PhaseID, -1 FROM rowsout r WHERE r.newphase
    UNION ALL SELECT r.c - 1, 3, r.PhaseID, r.PartID FROM rowsout r WHERE r.newpart
    UNION ALL SELECT r.lastc + 1, 7, r.PhaseID, r.PartID FROM rowsout r WHERE r.i = r.n
    UNION ALL SELECT r.lastc + 2, 8, r.PhaseID, -1 FROM rowsout r WHERE r.i = r.n
    UNION ALL SELECT r.lastc + 3, 9, -1, -1 FROM rowsout r WHERE r.i = r.n
)
SELECT h.pos::int, h.t, d.ProjectID, h.ph, h.pa, ''::varchar, ''::varchar,
       pg_temp.demo_word('KX_Billing', CASE WHEN h.t IN (1, 9) THEN 3 WHEN h.t IN (2, 8) THEN 8 ELSE 9 END,
                         d.doclang),
       CASE WHEN h.t IN (1, 9) THEN d.title WHEN h.t IN (2, 8) THEN (SELECT name FROM names WHERE PhaseID = h.ph)
            ELSE (SELECT name FROM partnames WHERE PartID = h.pa) END,
       0::float8, 0::float8, 0, ''::varchar
  FROM headings h CROSS JOIN doc d
UNION ALL
SELECT (r.c + 1000 * r.kind)::int, 4 + r.kind, d.ProjectID, r.PhaseID, r.PartID, r.UserName,
       CASE WHEN trim(COALESCE(a.Account_Code, '')) <> '' THEN a.Account_Code
            ELSE pg_temp.demo_account(r.kind, d.CountryGroup) END,
       u.User_LName || ', ' || u.User_FName,
       extract(day FROM r.RegDate)::int || ' '
           || left(pg_temp.demo_word('Nurv_Months', extract(month FROM r.RegDate)::int, d.lang), 3)
           || ' ' || COALESCE(r.note, '') || COALESCE(CASE d.desclang WHEN 'SE' THEN a.SE ELSE a.EN END, ''),
       r.Amount, r.Price, COALESCE(a.ArtID, 0), d.unit
  FROM rowsout r CROSS JOIN doc d
  JOIN vw_ELQ_KX_Users u ON u.UserName = r.UserName
  LEFT JOIN KX_ArticlesAndServices a ON r.kind = 1 AND r.ArtID > 0 AND a.ArtID = r.ArtID
UNION ALL
SELECT 1000, 15, -1, -1, -1, '', '', '', pg_temp.demo_word('KX_Billing', 13, d.doclang), 0, 0, 0, ''
  FROM doc d WHERE EXISTS (SELECT 1 FROM rowsout WHERE kind = 1)
UNION ALL
SELECT (max(r.lastc) + 4 + 2000)::int, 10, -1, -1, -1, '', '', '', pg_temp.demo_word('KX_Billing', 56, d.doclang), 0, 0,
       0, ''
  FROM rowsout r CROSS JOIN doc d GROUP BY d.doclang
$$;

INSERT INTO KX_BillingBase_Line (InvoiceBaseNumber, LinePos, LineType, ProjectID, PhaseID, PartID,
       UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit)
SELECT b.n, l.LinePos, l.LineType, l.ProjectID, l.PhaseID, l.PartID, l.UserName, l.Conto, l.Txt,
       l.Comments, l.Amount, l.Price, h.InvoiceStatus, l.VATcode, l.ResultUnit
  FROM (VALUES (1), (2)) AS b(n)
  JOIN KX_BillingBase_Header h ON h.InvoiceBaseNumber = b.n
 CROSS JOIN LATERAL pg_temp.demo_base_lines(b.n) l
 ORDER BY b.n, l.LinePos;

-- Invoice 1 from base 2: the base's lines but its sum line and article
-- heading, the articles after 5000 under a heading of their own, and the
-- closing lines from 12000.
INSERT INTO KX_Billing_Line (InvoiceNumber, LinePos, LineType, ProjectID, PhaseID, PartID,
       UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit)
SELECT 1, l.LinePos + CASE WHEN l.LineType = 5 THEN 5000 ELSE 0 END, l.LineType, l.ProjectID,
       l.PhaseID, l.PartID, l.UserName, l.Conto, l.Txt, l.Comments, l.Amount, l.Price, 6,
       l.VATcode, l.ResultUnit
  FROM KX_BillingBase_Line l
 WHERE l.InvoiceBaseNumber = 2 AND l.LineType NOT IN (10, 11, 12, 13, 14, 15)
 ORDER BY l.LinePos;

INSERT INTO KX_Billing_Line (InvoiceNumber, LinePos, LineType, ProjectID, PhaseID, PartID,
       UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit)
SELECT 1, v.pos, v.t, -1, -1, -1, '', COALESCE(pg_temp.demo_account(v.grid_row, h.CountryGroup), ''), '',
       -- The closing lines and the article heading in the document's language.
       CASE WHEN v.word = 57
            THEN pg_temp.demo_word('KX_Billing', 57, COALESCE(NULLIF(h.LanguageID, ''), w.lang)) || ' ' || h.VATPercent::text || ' %'
            ELSE pg_temp.demo_word('KX_Billing', v.word, COALESCE(NULLIF(h.LanguageID, ''), w.lang)) END,
       0, 0, 6, 0, ''
  FROM KX_Billing_Header h
 CROSS JOIN (SELECT COALESCE(Language, 'EN') AS lang FROM ELQ_Users WHERE UserName = 'leader') w
 CROSS JOIN (VALUES (5000, 15, NULL, 13), (12000, 10, NULL, 56), (12001, 11, 3, 57), (12002, 14, 6, 57),
                    (12003, 12, 4, 58), (12004, 13, 5, 59)) AS v(pos, t, grid_row, word)
 WHERE h.InvoiceNumber = 1 AND (v.t <> 14 OR h.CountryGroup = 1);

-- The amounts as the program counts them, in cents: each line's price to the
-- cent times its amount, VAT of the net to the cent, its reversal for
-- country group 1, the rounding to whole units and the amount to pay.
CREATE TEMP TABLE demo_amounts AS
SELECT h.InvoiceNumber, s.net, s.vat, CASE WHEN h.CountryGroup = 1 THEN -s.vat ELSE 0 END AS reversed
  FROM KX_Billing_Header h
 CROSS JOIN LATERAL (
       SELECT n.net, round(n.net * CAST(h.VATPercent AS numeric) / 100) AS vat
         FROM (SELECT COALESCE(sum(round(CAST(l.Amount AS numeric) * round(CAST(l.Price AS numeric) * 100))), 0)
                      AS net
                 FROM KX_Billing_Line l
                WHERE l.InvoiceNumber = h.InvoiceNumber AND l.LineType IN (4, 5, 6)) n) s;
ALTER TABLE demo_amounts ADD COLUMN total numeric, ADD COLUMN rounding numeric;
UPDATE demo_amounts SET total = round((net + vat + reversed) / 100) * 100;
UPDATE demo_amounts SET rounding = total - net - vat - reversed;

UPDATE KX_Billing_Line l
   SET Amount = 1,
       Price = CAST(CASE l.LineType WHEN 11 THEN a.vat WHEN 14 THEN a.reversed WHEN 12 THEN a.rounding
                                    ELSE a.total END / 100 AS float8)
  FROM demo_amounts a
 WHERE a.InvoiceNumber = l.InvoiceNumber AND l.LineType IN (11, 12, 13, 14);

UPDATE KX_Billing_Header h
   SET InvoiceTotal = CAST(a.total / 100 AS float8), VAT = CAST(a.vat / 100 AS float8),
       PaymentTotal = CAST(a.total / 100 AS float8)
  FROM demo_amounts a WHERE a.InvoiceNumber = h.InvoiceNumber;

-- A base's total is its net.
UPDATE KX_BillingBase_Header h SET InvoiceTotal =
       (SELECT CAST(COALESCE(sum(round(CAST(l.Amount AS numeric) * round(CAST(l.Price AS numeric) * 100))), 0) / 100
                    AS float8)
          FROM KX_BillingBase_Line l
         WHERE l.InvoiceBaseNumber = h.InvoiceBaseNumber AND l.LineType IN (4, 5, 6));

-- The booking of invoice 1 added its time, articles and instalments to the
-- project's invoiced sum.
UPDATE KX_Project SET RealPrice = (SELECT CAST(net / 100 AS float8) FROM demo_amounts WHERE InvoiceNumber = 1)
 WHERE ProjectID = 5;
DROP TABLE demo_amounts;
