-- Once, for databases made before: searches fold letters to their base
-- letter; the indexes on kx_fold are rebuilt with the new function. Running
-- it again changes nothing.
CREATE OR REPLACE FUNCTION kx_fold(t text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    RETURN lower(translate(t, 'ŠŒŽšœžŸÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ',
                              'sozsozyaaaaaaaceeeeiiiidnoooooouuuuytsaaaaaaaceeeeiiiidnoooooouuuuyty'));
REINDEX INDEX kx_project_title_fold_idx;
REINDEX INDEX kx_project_title_same_idx;
