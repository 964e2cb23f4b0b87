-- Once, for databases made before keys were kept from reuse: the table that
-- holds the highest key given out per key group. Keys given out before it
-- count from the highest stored one.
CREATE TABLE IF NOT EXISTS KX_KeyHigh (
    KeyGroup text PRIMARY KEY,
    High     integer NOT NULL
);
