-- Languages: English is the default, Swedish the second language.
INSERT INTO ELQ_Languages (LanguageID, Language, EN, SE, Is_Default, Is_Active) VALUES
    ('EN', 'English', 'English', 'Engelska', 1, 1),
    ('SE', 'Svenska', 'Swedish', 'Svenska',  0, 1);
