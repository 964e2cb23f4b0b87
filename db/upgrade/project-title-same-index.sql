-- Once, for databases made before: the index of the check that no two
-- projects share a title. Running it again changes nothing.
CREATE INDEX IF NOT EXISTS kx_project_title_same_idx ON KX_Project (kx_fold(TRIM(Project_Title)));
