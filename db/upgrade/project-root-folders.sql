-- Once, for projects made before projects got their document root with
-- them: a root folder (empty name, no parent, open to all members) for every
-- project that has none. Running it again adds nothing.
INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute)
SELECT p.ProjectID, (SELECT COALESCE(MAX(FolderID), 0) FROM KX_Folders) + ROW_NUMBER() OVER (ORDER BY p.ProjectID),
       '', 0, 3
  FROM KX_Project p
 WHERE NOT EXISTS (SELECT 1 FROM KX_Folders f WHERE f.ProjectID = p.ProjectID AND f.ParentID = 0);
