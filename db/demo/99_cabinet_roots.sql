-- Every demo project has its document root, as a project made on the pages has.
\ir ../upgrade/project-root-folders.sql
