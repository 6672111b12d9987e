/* a
 b->c */ x