-- Invoicing: the finished archive migration (project 5) was invoiced through
-- base 2 and invoice 1, which is in journal 1; the web shop integration
-- (project 2) has a new invoice base 1 for October and November.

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
       c.Address, c.Zipcode, c.City, c.Country, 'EN', c.CountryGroup, '', 0, 0, 0, v.inv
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
SELECT 1, '', CustomerID, ProjectID, DATE '2026-07-06', 'leader', 6, PriceType, 3682, 30,
       DATE '2026-08-05', DeliveryTerms, ShipVia, VATPercent, OverdueInterest, YourReference,
       OurReference, YourOrderNumber, Address, Zipcode, City, Country, LanguageID, CountryGroup,
       'Final invoice', 0, 0, 0, 1, 0, DATE '2026-08-03'
  FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 2;

-- Lines of one document: project heading, phase and part headings with the
-- time lines below them, the article block, then sum, VAT and total.
CREATE FUNCTION pg_temp.demo_lines(base_no int, invoice_no int)
RETURNS TABLE (LinePos int, LineType int, ProjectID int, PhaseID int, PartID int,
               UserName varchar, Conto varchar, Txt varchar, Comments varchar,
               Amount float8, Price float8, VATcode int, ResultUnit varchar)
LANGUAGE sql AS $$
WITH doc AS (
    SELECT h.ProjectID, h.CountryGroup, h.VATPercent,
           CASE WHEN invoice_no > 0 THEN 5000 ELSE 1000 END AS artpos,
           CASE WHEN invoice_no > 0 THEN 6000 ELSE 2000 END AS sumpos
      FROM KX_BillingBase_Header h WHERE h.InvoiceBaseNumber = base_no
), conto AS (
    SELECT k.ContoID, CASE d.CountryGroup WHEN 1 THEN k.InsideEU WHEN 2 THEN k.OutsideEU
                      ELSE k.InsideSE END AS acc
      FROM KX_ContoNumbers k CROSS JOIN doc d
), timerows AS (
    SELECT t.*, ph.Phase_Order, pa.Part_Order,
           CASE p.PriceType WHEN 1 THEN p.PricePerHour WHEN 2 THEN ph.PricePerHour
                            WHEN 3 THEN pa.PricePerHour WHEN 4 THEN u.PricePerHour ELSE 0 END AS rate,
           e.User_LName || ', ' || e.User_FName AS who, p.ResultUnit
      FROM NURV_TimeTable t
      JOIN KX_Project p ON p.ProjectID = t.ProjectID
      JOIN KX_Project_Phase ph ON ph.ProjectID = t.ProjectID AND ph.PhaseID = t.PhaseID
      JOIN KX_Project_Phase_Part pa ON pa.ProjectID = t.ProjectID AND pa.PhaseID = t.PhaseID
                                   AND pa.PartID = t.PartID
      JOIN KX_Users u ON u.UserName = t.UserName
      JOIN ELQ_Users e ON e.UserName = t.UserName
     WHERE (invoice_no > 0 AND t.InvoiceNumber = invoice_no)
        OR (invoice_no = 0 AND t.InvoiceBaseNumber = base_no)
), items AS (
    SELECT 0 AS o1, 0 AS o2, 0 AS o3, NULL::date AS o4, 0 AS o5, 1 AS LineType,
           p.ProjectID, -1 AS PhaseID, -1 AS PartID, '' AS UserName, '' AS Conto,
           'Project' AS Txt, p.Project_Title AS Comments, 0::float8 AS Amount, 0::float8 AS Price,
           '' AS ResultUnit
      FROM KX_Project p JOIN doc d ON d.ProjectID = p.ProjectID
    UNION ALL
    SELECT DISTINCT r.Phase_Order, 0, 0, NULL::date, 0, 2, r.ProjectID, r.PhaseID, -1, '', '',
           'Phase', f.EN, 0, 0, ''
      FROM timerows r JOIN KX_Phase f ON f.PhaseID = r.PhaseID
    UNION ALL
    SELECT DISTINCT r.Phase_Order, r.Part_Order, 0, NULL::date, 0, 3, r.ProjectID, r.PhaseID,
           r.PartID, '', '', 'Part', a.EN, 0, 0, ''
      FROM timerows r JOIN KX_Part a ON a.PartID = r.PartID
    UNION ALL
    SELECT r.Phase_Order, r.Part_Order, 1, r.RegDate, r.DayPos, 4, r.ProjectID, r.PhaseID,
           r.PartID, r.UserName, (SELECT acc FROM conto WHERE ContoID = 1), r.who,
           trim(extract(day FROM r.RegDate)::int || ' ' || to_char(r.RegDate, 'Mon') || ' ' || r.Comments),
           round(r.RegTime / 60.0, 2), r.rate, r.ResultUnit
      FROM timerows r
)
SELECT (row_number() OVER (ORDER BY o1, o2, o3, o4, o5, UserName))::int, LineType, ProjectID,
       PhaseID, PartID, UserName::varchar, Conto::varchar, Txt::varchar, Comments::varchar,
       Amount, Price, 0, ResultUnit::varchar
  FROM items
UNION ALL
SELECT d.artpos, 15, -1, -1, -1, '', '', '', 'Articles and expenses', 0, 0, 0, ''
  FROM doc d
 WHERE EXISTS (SELECT 1 FROM NURV_Extra x
                WHERE (invoice_no > 0 AND x.InvoiceNumber = invoice_no)
                   OR (invoice_no = 0 AND x.InvoiceBaseNumber = base_no))
UNION ALL
SELECT (d.artpos + row_number() OVER (ORDER BY x.RegDate, x.MKey))::int, 5, x.ProjectID, x.PhaseID,
       x.PartID, x.UserName,
       COALESCE(NULLIF(a.Account_Code, ''), (SELECT acc FROM conto WHERE ContoID = 2)),
       e.User_LName || ', ' || e.User_FName,
       trim(extract(day FROM x.RegDate)::int || ' ' || to_char(x.RegDate, 'Mon') || ' '
            || COALESCE(NULLIF(x.Article, ''), a.EN)),
       x.Quantity, x.Price, x.ArtID, ''
  FROM NURV_Extra x
  JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID
  JOIN ELQ_Users e ON e.UserName = x.UserName
  CROSS JOIN doc d
 WHERE (invoice_no > 0 AND x.InvoiceNumber = invoice_no)
    OR (invoice_no = 0 AND x.InvoiceBaseNumber = base_no)
UNION ALL
SELECT d.sumpos + v.n, v.t, -1, -1, -1, '', COALESCE(v.acc, ''), '', v.txt, 0, 0, 0, ''
  FROM doc d
 CROSS JOIN (VALUES (1, 10, NULL, 'Sum'),
                    (2, 11, (SELECT acc FROM conto WHERE ContoID = 4), 'VAT 25 %'),
                    (3, 13, (SELECT acc FROM conto WHERE ContoID = 6), 'To pay')) AS v(n, t, acc, txt)
$$;

INSERT INTO KX_BillingBase_Line (InvoiceBaseNumber, LinePos, LineType, ProjectID, PhaseID, PartID,
       UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit)
SELECT b.n, l.LinePos, l.LineType, l.ProjectID, l.PhaseID, l.PartID, l.UserName, l.Conto, l.Txt,
       l.Comments, l.Amount, l.Price, h.InvoiceStatus, l.VATcode, l.ResultUnit
  FROM (VALUES (1), (2)) AS b(n)
  JOIN KX_BillingBase_Header h ON h.InvoiceBaseNumber = b.n
 CROSS JOIN LATERAL pg_temp.demo_lines(b.n, 0) l;

INSERT INTO KX_Billing_Line (InvoiceNumber, LinePos, LineType, ProjectID, PhaseID, PartID,
       UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit)
SELECT 1, l.LinePos, l.LineType, l.ProjectID, l.PhaseID, l.PartID, l.UserName, l.Conto, l.Txt,
       l.Comments, l.Amount, l.Price, 6, l.VATcode, l.ResultUnit
  FROM pg_temp.demo_lines(2, 1) l;

-- Totals as the invoicing program keeps them: every line but the amount to pay.
UPDATE KX_BillingBase_Header h SET InvoiceTotal =
       (SELECT COALESCE(SUM(Amount * Price), 0) FROM KX_BillingBase_Line l
         WHERE l.InvoiceBaseNumber = h.InvoiceBaseNumber AND l.LineType <> 13);
UPDATE KX_Billing_Header h SET InvoiceTotal =
       (SELECT COALESCE(SUM(Amount * Price), 0) FROM KX_Billing_Line l
         WHERE l.InvoiceNumber = h.InvoiceNumber AND l.LineType <> 13);
UPDATE KX_Billing_Header SET VAT = round((InvoiceTotal * VATPercent / 100)::numeric, 2),
       PaymentTotal = round((InvoiceTotal * (1 + VATPercent / 100))::numeric, 2);
UPDATE KX_Project SET RealPrice = (SELECT InvoiceTotal FROM KX_Billing_Header WHERE InvoiceNumber = 1)
 WHERE ProjectID = 5;
